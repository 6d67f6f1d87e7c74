/*
 * Turns a message type, labels and a text into a modal box and returns a standard result code. A
 * formatted message passes from the string table through FormatMessageText to MakeRequest, which
 * settles the buttons and their codes, and then to Present; a literal text skips the formatting.
 * Present hands the request to the hook if one is set, writes it to stderr when there is no widget
 * application, and otherwise runs a QMessageBox. The hook and the owner window are process-wide
 * and stay in force until replaced, except that a destroyed window drops out by itself.
 */
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <string>

#include "resources/string_table.h"

namespace sv {
namespace {

// Returns a reference to the single stored hook, which SetHook replaces and Present calls.
MsgBoxHook& Hook() {
    static MsgBoxHook hook;
    return hook;
}

// QPointer turns null when the window is destroyed, so Present then falls back to the active
// window instead of using a dangling pointer.
QPointer<QWidget>& MainWindow() {
    static QPointer<QWidget> window;
    return window;
}

struct StandardButton {
    int code;
    const char* text;
    QMessageBox::StandardButton button;
    QMessageBox::ButtonRole role;
};

// OK must stay first, because ButtonFor falls back to entry 0. For a custom label Present uses
// only the role; for a standard button it passes the Qt button, and the text here goes only into
// the request.
const StandardButton kStandardButtons[] = {
    {IDOK, "OK", QMessageBox::Ok, QMessageBox::AcceptRole},
    {IDCANCEL, "Cancel", QMessageBox::Cancel, QMessageBox::RejectRole},
    {IDABORT, "Abort", QMessageBox::Abort, QMessageBox::RejectRole},
    {IDRETRY, "Retry", QMessageBox::Retry, QMessageBox::AcceptRole},
    {IDIGNORE, "Ignore", QMessageBox::Ignore, QMessageBox::AcceptRole},
    {IDYES, "Yes", QMessageBox::Yes, QMessageBox::YesRole},
    {IDNO, "No", QMessageBox::No, QMessageBox::NoRole},
};

const StandardButton& ButtonFor(int code) {
    for (const StandardButton& b : kStandardButtons) {
        if (b.code == code) return b;
    }
    return kStandardButtons[0];
}

// One printf conversion as parsed from the format.
struct Conversion {
    // Width and precision of -1 mean not given, which differs from an explicit 0: a precision of 0
    // cuts a string to nothing.
    std::string flags;
    int width = -1;
    int precision = -1;
    char type = 0;
};

// Bounds width and precision, whether written as digits or passed for a star, so a format cannot
// ask for huge padding.
constexpr int kMaxField = 1024;

QString ArgAsString(const MsgArg& arg) {
    if (auto* s = std::get_if<QString>(&arg)) return *s;
    if (auto* i = std::get_if<long long>(&arg)) return QString::number(*i);
    if (auto* u = std::get_if<unsigned long long>(&arg)) return QString::number(*u);
    return QString::number(std::get<double>(arg), 'g', 6);
}

// A large unsigned value wraps to negative here, and FormatNumber's cast back to unsigned restores
// it for u, x, X and o. Strings give 0, but the callers test for them beforehand.
long long ArgAsInteger(const MsgArg& arg) {
    if (auto* i = std::get_if<long long>(&arg)) return *i;
    if (auto* u = std::get_if<unsigned long long>(&arg)) return static_cast<long long>(*u);
    if (auto* d = std::get_if<double>(&arg)) return static_cast<long long>(*d);
    return 0;
}

// Pads with spaces only; a 0 flag has no effect on text. Width 5 turns "ab" into three spaces and
// "ab", or with the minus flag "ab" and three spaces. Longer text is not cut.
QString Pad(QString text, const Conversion& c) {
    if (c.width > text.size()) {
        QString fill(c.width - text.size(), QLatin1Char(' '));
        text = c.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

// Rebuilds a conversion for snprintf from the parsed parts. The length is set to ll because
// integers arrive as 64-bit values, whatever modifier the format had: flag 0, width 5 and type d
// become "%05lld", and 42 prints as 00042.
QString FormatNumber(const Conversion& c, const MsgArg& arg) {
    std::string conversion = "%" + c.flags;
    if (c.width >= 0) conversion += std::to_string(c.width);
    if (c.precision >= 0) conversion += "." + std::to_string(c.precision);
    char buffer[kMaxField * 2 + 64];
    int n = 0;
    switch (c.type) {
        case 'd':
        case 'i':
            n = std::snprintf(buffer, sizeof buffer, (conversion + "lld").c_str(), ArgAsInteger(arg));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            n = std::snprintf(buffer, sizeof buffer, (conversion + "ll" + c.type).c_str(),
                              static_cast<unsigned long long>(ArgAsInteger(arg)));
            break;
        default: {
            double value = 0;
            if (auto* d = std::get_if<double>(&arg)) {
                value = *d;
            } else {
                // An integer passed for a floating-point conversion must be converted first, since
                // snprintf reads a double there.
                value = static_cast<double>(ArgAsInteger(arg));
            }
            n = std::snprintf(buffer, sizeof buffer, (conversion + c.type).c_str(), value);
        }
    }
    if (n < 0) return {};
    // snprintf returns the length it wanted, which can exceed the buffer; the minimum keeps the
    // read within what was written.
    return QString::fromLatin1(buffer, std::min<int>(n, static_cast<int>(sizeof buffer) - 1));
}

QString FormatOne(const Conversion& c, const MsgArg* arg) {
    // A missing argument gives nothing at all, not even the padding of its width.
    if (!arg) return {};
    const bool isString = std::holds_alternative<QString>(*arg);
    switch (c.type) {
        case 's':
        case 'S': {
            QString text = ArgAsString(*arg);
            if (c.precision >= 0 && c.precision < text.size()) text.truncate(c.precision);
            return Pad(text, c);
        }
        case 'c':
        case 'C': {
            if (isString) return Pad(std::get<QString>(*arg).left(1), c);
            char32_t cp = static_cast<char32_t>(ArgAsInteger(*arg));
            // Zero, surrogates and values above the Unicode range are not printable characters, so
            // only the padding remains. A -1 becomes 0xFFFFFFFF in the cast and is caught here
            // too.
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Pad({}, c);
            return Pad(QString::fromUcs4(&cp, 1), c);
        }
        default:
            // A string passed for a number is shown as it is rather than misread.
            if (isString) return Pad(std::get<QString>(*arg), c);
            return FormatNumber(c, *arg);
    }
}

}  // namespace

ButtonLabelList::ButtonLabelList(int first, int second, int third) {
    for (int id : {first, second, third}) {
        // Labels must be given without gaps: an id after a 0 is dropped.
        if (id == 0) break;
        ids_.push_back(id);
    }
}

QStringList ButtonLabelList::Texts() const {
    QStringList texts;
    for (int id : ids_) texts.append(QString::fromStdU16String(strings::Get(id)));
    return texts;
}

std::vector<int> StandardButtonCodes(unsigned type) {
    // Masks off the icon bits: MB_YESNO with MB_ICONQUESTION is 0x24, which leaves 0x04 and gives
    // {IDYES, IDNO}. The result is never empty, as LabelResultCodes needs for its size() - 1.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

std::vector<int> LabelResultCodes(unsigned type, std::size_t labelCount) {
    const std::vector<int> standard = StandardButtonCodes(type);
    std::vector<int> codes;
    for (std::size_t i = 0; i < labelCount; ++i) {
        // Three labels on MB_YESNO get IDYES, IDNO, IDNO, so surplus labels share the last code.
        codes.push_back(standard[std::min(i, standard.size() - 1)]);
    }
    return codes;
}

QString FormatMessageText(const QString& format, const std::vector<MsgArg>& args, int maxLength) {
    QString out;
    std::size_t next = 0;
    // Arguments are used up strictly left to right: for "%*.*f" the first is the width, the second
    // the precision and the third the value. Past the end it returns null and stays there.
    auto take = [&]() -> const MsgArg* { return next < args.size() ? &args[next++] : nullptr; };
    auto takeCount = [&]() {
        const MsgArg* a = take();
        // A string passed for a star counts as 0 but is still used up, so the following arguments
        // keep their places.
        long long v = a && !std::holds_alternative<QString>(*a) ? ArgAsInteger(*a) : 0;
        return static_cast<int>(std::clamp<long long>(v, -kMaxField, kMaxField));
    };
    const int n = static_cast<int>(format.size());
    // Stops once the output is longer than the limit; the last piece may overshoot it, and the cut
    // after the loop trims that.
    for (int i = 0; i < n && out.size() <= maxLength;) {
        QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            out.append(ch);
            ++i;
            continue;
        }
        const int start = i++;
        if (i < n && format[i] == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        Conversion c;
        // Zeros are taken as flags before the width is read, so "%05d" has flag 0 and width 5.
        while (i < n && QStringLiteral("-+ #0").contains(format[i])) {
            c.flags += static_cast<char>(format[i].unicode());
            ++i;
        }
        auto number = [&]() {
            int v = 0;
            while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
                // Capping at each digit keeps v * 10 from overflowing, however many digits follow.
                v = std::min(v * 10 + (format[i].unicode() - '0'), kMaxField);
                ++i;
            }
            return v;
        };
        if (i < n && format[i] == QLatin1Char('*')) {
            ++i;
            c.width = takeCount();
            // As in printf, a negative star width means left-aligned: -8 becomes the minus flag
            // and width 8.
            if (c.width < 0) {
                c.flags += '-';
                c.width = -c.width;
            }
        } else if (i < n && format[i].isDigit()) {
            c.width = number();
        }
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            if (i < n && format[i] == QLatin1Char('*')) {
                ++i;
                // A negative star precision counts as not given, hence -1.
                c.precision = std::max(takeCount(), -1);
            } else {
                c.precision = number();
            }
        }
        while (i < n && QStringLiteral("hlLqjztwI3264").contains(format[i])) ++i;
        if (i >= n || !QStringLiteral("diuxXocCsSfFeEgGaA").contains(format[i])) {
            // Not a conversion we know: keep the text, consume nothing.
            out.append(format.mid(start, (i < n ? i + 1 : n) - start));
            // Skips the copied text so that it is not parsed again: in "100% yes" the space is
            // read as a flag, y is no conversion, and "% y" is kept as it stands.
            i = i < n ? i + 1 : n;
            continue;
        }
        c.type = static_cast<char>(format[i].unicode());
        ++i;
        out.append(FormatOne(c, take()));
    }
    if (out.size() > maxLength) {
        int cut = std::max(maxLength, 0);
        // Steps back one unit when the cut would leave half a pair: with a limit of 3 and a high
        // surrogate at index 2, two units remain.
        if (cut > 0 && out[cut - 1].isHighSurrogate()) --cut;
        out.truncate(cut);
    }
    return out;
}

MsgBoxRequest CMsgBox::MakeRequest(unsigned type, const ButtonLabelList& labels,
                                   const QString& text) {
    MsgBoxRequest request;
    request.type = type;
    request.text = text;
    request.labels = labels.Texts();
    request.labelCodes = LabelResultCodes(type, labels.Ids().size());
    request.buttonCodes = request.labelCodes;
    request.buttonTexts = request.labels;
    // Adds the standard buttons no label has taken: MB_YESNOCANCEL with two labels ends with codes
    // IDYES, IDNO, IDCANCEL. Labels stay in front, and Present relies on this to tell them from
    // standard buttons by index.
    for (int code : StandardButtonCodes(type)) {
        if (std::find(request.labelCodes.begin(), request.labelCodes.end(), code) !=
            request.labelCodes.end()) {
            continue;
        }
        request.buttonCodes.push_back(code);
        request.buttonTexts.append(QString::fromLatin1(ButtonFor(code).text));
    }
    return request;
}

int CMsgBox::ShowFormatted(unsigned type, const ButtonLabelList& labels, int stringId,
                           const std::vector<MsgArg>& args) {
    const QString format = QString::fromStdU16String(strings::Get(stringId));
    return Present(MakeRequest(type, labels, FormatMessageText(format, args, kMaxTextLength)));
}

int CMsgBox::ShowText(unsigned type, const QString& text) {
    // The text is not parsed as a format, so percent signs in it are shown as they are.
    return Present(MakeRequest(type, ButtonLabelList(), text));
}

MsgBoxHook CMsgBox::SetHook(MsgBoxHook hook) {
    // Moves the old hook out before the new one goes in, so the caller can pass it back later to
    // restore it.
    MsgBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void CMsgBox::SetMainWindow(QWidget* window) {
    MainWindow() = window;
}

int CMsgBox::Present(const MsgBoxRequest& request) {
    // Comes before the application check, so a hook works without a QApplication.
    if (Hook()) return Hook()(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No widgets to show a box with: say it on the console and answer as Escape would.
        std::fprintf(stderr, "%s: %s\n", qPrintable(Caption()), qPrintable(request.text));
        return IDCANCEL;
    }

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The icon is a number in its field, not separate bits: 0x30 is the exclamation mark although
    // it contains 0x10 and 0x20, so compare the whole masked value.
    switch (request.type & MB_ICONMASK) {
        case MB_ICONHAND:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONEXCLAMATION:
            icon = QMessageBox::Warning;
            break;
        case MB_ICONQUESTION:
        case MB_ICONINFORMATION:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    QWidget* owner = MainWindow() ? MainWindow().data() : QApplication::activeWindow();
    QMessageBox box(icon, Caption(), request.text, QMessageBox::NoButton, owner);
    // File names and other user text must never be read as markup.
    box.setTextFormat(Qt::PlainText);

    // Keyed by button rather than by code, because several labels can share one code.
    QHash<QAbstractButton*, int> codes;
    QAbstractButton* escape = nullptr;
    for (std::size_t i = 0; i < request.buttonCodes.size(); ++i) {
        const int code = request.buttonCodes[i];
        const StandardButton& standard = ButtonFor(code);
        QAbstractButton* button = nullptr;
        if (i < static_cast<std::size_t>(request.labels.size())) {
            button = box.addButton(request.labels[static_cast<int>(i)], standard.role);
        } else {
            button = box.addButton(standard.button);
        }
        codes.insert(button, code);
        if (code == IDCANCEL && !escape) escape = button;
        // The first button is the default, so the order of labels decides what Enter answers.
        if (i == 0) box.setDefaultButton(qobject_cast<QPushButton*>(button));
    }
    // Without an IDCANCEL button the choice of escape button is left to Qt.
    if (escape) box.setEscapeButton(escape);
    box.exec();
    // A box closed without a known button gives IDCANCEL even for types that have no Cancel, so
    // callers asking MB_YESNO should compare with the answer they act on.
    return codes.value(box.clickedButton(), IDCANCEL);
}

}  // namespace sv
