#pragma once
// The paper shared by all tape views: a ruled tile, the unruled strip above the
// first row, and the copy icon images. Composed once per (width, tile height,
// line height, paper); a paint only copies from it.

#include <QImage>

enum PaperId : int { PaperGray = 355, PaperYellow = 356, PaperWhite = 357, PaperNone = 358 };

inline bool HasTexture(int paper) { return paper >= PaperGray && paper <= PaperWhite; }

struct PaperCache {
    QImage tile;      // width x tileHeight, ruled on every text baseline
    QImage topStrip;  // width x top margin, unruled
    int width = 0;
    int tileHeight = 0;
    int lineHeight = 0;
    int ascent = 0;
    int topMargin = 0;
    int paper = 0;
};

PaperCache& SharedPaperCache();

// Composes the paper for a client area of width x height. Nothing happens when a
// size is 0 or less, when the cache already fits, or when the paper has no
// texture (358): the cache is then left as it was.
void RebuildPaper(int width, int height, int lineHeight, int ascent, int topMargin, int paper);

// Copy icon images: 0 small hot, 1 small normal, 2 large hot, 3 large normal.
// A null image when it could not be loaded.
const QImage& CopyIconImage(int index);

// Makes the images compiled into this library reachable (static builds drop them
// otherwise). Cheap after the first call.
void InitViewResources();
