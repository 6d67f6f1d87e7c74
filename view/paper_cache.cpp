/*
 * Composes the ruled paper into one process-wide cache and loads the copy icons on first use.
 * RebuildPaper compares its arguments with the key fields stored beside the images; only on a
 * mismatch does it build new images, and it stores them together with their key at the end. Both
 * loaders call InitViewResources first, since the pictures are compiled into the library.
 */
#include "view/paper_cache.h"

#include <QPainter>
#include <algorithm>
#include <array>

// Q_INIT_RESOURCE must not be used inside a namespace, hence a static function at file scope.
static void InitResourcesOnce() { Q_INIT_RESOURCE(view_images); }

void InitViewResources() {
    static const bool done = (InitResourcesOnce(), true);
    (void)done;
}

namespace {

QString TexturePath(int paper) {
    switch (paper) {
    case PaperGray: return QStringLiteral(":/sumvelle/images/paper_gray.png");
    case PaperYellow: return QStringLiteral(":/sumvelle/images/paper_yellow.png");
    case PaperWhite: return QStringLiteral(":/sumvelle/images/paper_white.png");
    default: return {};
    }
}

}  // namespace

PaperCache& SharedPaperCache() {
    static PaperCache cache;
    return cache;
}

void RebuildPaper(int width, int height, int lineHeight, int ascent, int topMargin, int paper) {
    if (width <= 0 || height <= 0 || lineHeight <= 0) return;
    // Whole text lines only, so the rules continue evenly from one tile to the next: height 100
    // with line height 18 gives 90, and height 10 still gives one line, 18.
    const int tileHeight = lineHeight * std::max(1, height / lineHeight);
    PaperCache& c = SharedPaperCache();
    if (!c.tile.isNull() && c.width == width && c.tileHeight == tileHeight &&
        c.lineHeight == lineHeight && c.paper == paper && c.ascent == ascent &&
        c.topMargin == topMargin)
        return;
    const QString path = TexturePath(paper);
    if (path.isEmpty()) return;
    InitViewResources();
    QImage texture(path);
    if (texture.isNull()) return;
    texture = texture.convertToFormat(QImage::Format_RGB32);

    QImage tile(width, tileHeight, QImage::Format_RGB32);
    {
        QPainter p(&tile);
        for (int y = 0; y < tileHeight; y += texture.height())
            for (int x = 0; x < width; x += texture.width()) p.drawImage(x, y, texture);
    }
    // Copied before the rules are drawn, which keeps the strip unruled.
    QImage top = tile.copy(0, 0, width, std::max(0, std::min(topMargin, tileHeight)));
    if (topMargin > tileHeight) {  // a tile shorter than the margin: repeat the texture
        top = QImage(width, topMargin, QImage::Format_RGB32);
        QPainter p(&top);
        for (int y = 0; y < topMargin; y += texture.height())
            for (int x = 0; x < width; x += texture.width()) p.drawImage(x, y, texture);
    }
    {
        QPainter p(&tile);
        // The bitwise AND can only darken the texture: a channel of 255 becomes 217, one of 0
        // stays 0.
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        for (int y = ascent; y < tileHeight; y += lineHeight)
            p.fillRect(0, y, width, 1, QColor(217, 217, 217));
    }
    // The early returns all lie above, so a texture that fails to load leaves the previous images
    // and their key intact.
    c.tile = std::move(tile);
    c.topStrip = std::move(top);
    c.width = width;
    c.tileHeight = tileHeight;
    c.lineHeight = lineHeight;
    c.ascent = ascent;
    c.topMargin = topMargin;
    c.paper = paper;
}

const QImage& CopyIconImage(int index) {
    static std::array<QImage, 4> images;
    static bool loaded = false;
    if (!loaded) {
        // Set before loading, so an image that fails is not tried again on later calls.
        loaded = true;
        InitViewResources();
        const char* names[4] = {"copy_14_hot", "copy_14", "copy_22_hot", "copy_22"};
        for (int i = 0; i < 4; ++i)
            images[static_cast<size_t>(i)] =
                QImage(QStringLiteral(":/sumvelle/images/%1.png").arg(QLatin1String(names[i])))
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    static const QImage none;
    return index >= 0 && index < 4 ? images[static_cast<size_t>(index)] : none;
}
