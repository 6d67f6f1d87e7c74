#pragma once
// The one message-box service: questions and error messages with string-table texts
// and optional custom button labels, answered with the standard result codes.
//
//   if (CMsgBox::Show(MB_YESNO | MB_ICONQUESTION, ButtonLabelList(IDS_RESTART,
//                     IDS_DONT_RESTART), 1047) == IDYES) ...
//
// Tests install a hook that receives each request instead of a modal dialog.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class QWidget;

namespace sv {

// Message-box type: one button set ORed with one icon.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_RETRYCANCEL = 0x05;
constexpr unsigned MB_TYPEMASK = 0x0F;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;

// Standard result codes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// String ids of the custom button labels.
constexpr int IDS_SAVE = 2001;
constexpr int IDS_DONT_SAVE = 2002;
constexpr int IDS_CANCEL = 2003;
constexpr int IDS_RESTART = 2004;
constexpr int IDS_DONT_RESTART = 2005;
constexpr int IDS_CHECK_FOR_UPDATES = 2006;
constexpr int IDS_DONT_CHECK_FOR_UPDATES = 2007;
constexpr int IDS_OPEN_ANYWAY = 2008;
constexpr int IDS_DELETE = 2009;
constexpr int IDS_DONT_DELETE = 2010;
constexpr int IDS_DONT_OPEN = 2011;
constexpr int IDS_PRINT_FLAWED = 2012;
constexpr int IDS_DONT_PRINT = 2013;
constexpr int IDS_RESET = 2014;
constexpr int IDS_DONT_RESET = 2015;

// Up to three label string ids in button order; an id of 0 ends the list.
class ButtonLabelList {
public:
    ButtonLabelList() = default;
    explicit ButtonLabelList(int first, int second = 0, int third = 0);

    const std::vector<int>& Ids() const { return ids_; }
    bool Empty() const { return ids_.empty(); }
    QStringList Texts() const;

private:
    std::vector<int> ids_;
};

// The standard buttons' result codes of a type, in button order ({IDOK} for MB_OK).
std::vector<int> StandardButtonCodes(unsigned type);
// The result code each custom label takes: the standard button in its place, the
// last standard button for labels beyond them.
std::vector<int> LabelResultCodes(unsigned type, std::size_t labelCount);

// One argument of a printf-style text: a number or a string.
using MsgArg = std::variant<long long, unsigned long long, double, QString>;

template <typename T>
MsgArg ToMsgArg(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<unsigned long long>(value);
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<long long>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        return QString::fromStdU16String(value);
    } else if constexpr (std::is_convertible_v<T, const char16_t*>) {
        return value ? QString::fromUtf16(static_cast<const char16_t*>(value)) : QString();
    } else if constexpr (std::is_convertible_v<T, const char*>) {
        return value ? QString::fromUtf8(static_cast<const char*>(value)) : QString();
    } else {
        return QString(value);
    }
}

// printf-style formatting of %d %i %u %x %X %o %c %s %f %g %e %% with flags, width,
// precision and length modifiers (ignored). A conversion without a matching argument
// prints nothing; a string given for a number prints the string, and the other way
// round, so a wrong argument list never reads past what was passed. The result is
// cut to maxLength UTF-16 units without splitting a surrogate pair.
QString FormatMessageText(const QString& format, const std::vector<MsgArg>& args,
                          int maxLength = 1023);

// What the service was asked to show; handed to the test hook.
struct MsgBoxRequest {
    unsigned type = MB_OK;
    QString text;
    QStringList labels;            // custom labels, in button order
    std::vector<int> labelCodes;   // result code of each label
    std::vector<int> buttonCodes;  // every button shown, in order, as result codes
    QStringList buttonTexts;       // the text on each of those buttons
};

using MsgBoxHook = std::function<int(const MsgBoxRequest&)>;

class CMsgBox {
public:
    static constexpr int kMaxTextLength = 1023;

    // Shows text stringId formatted with args; returns the pressed button's code,
    // IDCANCEL when the box was closed with Escape or no box can be shown.
    template <typename... Args>
    static int Show(unsigned type, const ButtonLabelList& labels, int stringId,
                    const Args&... args) {
        return ShowFormatted(type, labels, stringId, {ToMsgArg(args)...});
    }
    static int ShowFormatted(unsigned type, const ButtonLabelList& labels, int stringId,
                             const std::vector<MsgArg>& args);
    // A literal text with the standard buttons.
    static int ShowText(unsigned type, const QString& text);

    // Builds what would be shown: the labels first, then the standard buttons that
    // no label replaces.
    static MsgBoxRequest MakeRequest(unsigned type, const ButtonLabelList& labels,
                                     const QString& text);

    // Replaces every box by a call of hook (an empty hook restores real boxes);
    // returns the previous hook.
    static MsgBoxHook SetHook(MsgBoxHook hook);
    // The owner window of the boxes; the active window when none is set.
    static void SetMainWindow(QWidget* window);
    static QString Caption() { return QStringLiteral("QOR Sumvelle"); }

private:
    static int Present(const MsgBoxRequest& request);
};

}  // namespace sv
