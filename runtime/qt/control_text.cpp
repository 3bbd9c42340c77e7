// Strings (line edits), text boxes, text messages and decorations.
#include "runtime/model_view.h"
#include "runtime/qt/colors.h"
#include "runtime/qt/control_kinds.h"
#include "runtime/qt/control_view.h"
#include "runtime/userint.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

QString Text(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class StringView final : public ControlView {
  public:
    using ControlView::ControlView;

  protected:
    QWidget* createWidget(QWidget* host, const ControlSnapshot& /*snapshot*/) override {
        edit_ = new QLineEdit(host);
        return edit_;
    }

    void applyContent(const ControlSnapshot& s, uint32_t /*what*/) override {
        // Text the person is typing stays until it is committed.
        if (edit_->hasFocus() && edit_->isModified()) return;
        shown_ = Text(s.valueText);
        if (edit_->text() != shown_) edit_->setText(shown_);
    }

    // An indicator shows its text read-only; the person can still select and copy it. Text
    // being typed when the control becomes an indicator gives way to the model's.
    bool showIndicator(bool indicator) override {
        edit_->setReadOnly(indicator);
        if (indicator) edit_->setModified(false);
        return true;
    }

    void enterPressed() override {
        writeIfChanged();
        fireCommit();
    }

    void focusLeaving() override {
        if (edit_->isModified() && writeIfChanged()) fireCommit();
    }

  private:
    bool writeIfChanged() {
        edit_->setModified(false);
        const QString text = edit_->text();
        if (text == shown_) return false;
        shown_ = text;
        SetCtrlVal(panel_, control_, text.toStdString());
        return true;
    }

    QLineEdit* edit_ = nullptr;
    QString shown_;
};

// A text box shows the model's text. It takes from the model only what was appended since it
// last looked, and drops the lines the model cut from the front, so a traffic window of
// 100,000 lines costs the same per frame as a short one. The scroll position is the model's:
// -1 follows the end, otherwise the first visible line. Lines do not wrap, so scroll-bar
// positions are line numbers.
class TextBoxView final : public ControlView {
  public:
    using ControlView::ControlView;

  protected:
    QWidget* createWidget(QWidget* host, const ControlSnapshot& /*snapshot*/) override {
        edit_ = new QPlainTextEdit(host);
        edit_->setReadOnly(true);
        // Read-only, yet a person can move through the text with the keys and copy from it.
        edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit_->setUndoRedoEnabled(false);
        // The edit moves its scroll bar with the bar's signals blocked when a person pages or
        // uses keys, so every scroll of the viewport is looked at, once the event is over.
        connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { noteScroll(); });
        connect(edit_, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
            if (dy != 0) noteScroll();
        });
        return edit_;
    }

    // Always read-only on screen, indicator or not.
    bool showIndicator(bool /*indicator*/) override { return true; }

    void applyContent(const ControlSnapshot& s, uint32_t what) override {
        if (what & CHANGE_VALUE) showText();
        if (what & (CHANGE_VALUE | CHANGE_SCROLL)) {
            QScrollBar* bar = edit_->verticalScrollBar();
            bar->setValue(s.firstVisibleLine < 0 ? bar->maximum() : s.firstVisibleLine);
            reported_ = s.firstVisibleLine;
        }
    }

  private:
    void noteScroll() {
        if (applying() || disposed() || reportPending_) return;
        reportPending_ = true;
        QTimer::singleShot(0, this, [this] {
            reportPending_ = false;
            if (disposed()) return;
            QScrollBar* bar = edit_->verticalScrollBar();
            // At the end the box follows new text again.
            const int line = bar->value() >= bar->maximum() ? -1 : bar->value();
            if (line == reported_) return;
            reported_ = line;
            NoteUserScroll(panel_, control_, line);
        });
    }

    void showText() {
        TextBoxUpdate u;
        if (!GetTextBoxUpdate(panel_, control_, generation_, shownEnd_, &u)) return;
        if (u.whole) {
            edit_->setPlainText(Text(u.text));
        } else {
            QTextDocument* document = edit_->document();
            const uint64_t cut = u.cutLines - shownCutLines_;
            if (cut > 0) {
                QTextCursor cursor(document);
                cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                                    static_cast<int>(cut));
                cursor.removeSelectedText();
            }
            if (!u.text.empty()) {
                QTextCursor cursor(document);
                cursor.movePosition(QTextCursor::End);
                cursor.insertText(Text(u.text));
            }
        }
        generation_ = u.generation;
        shownCutLines_ = u.cutLines;
        shownEnd_ = u.end;
    }

    QPlainTextEdit* edit_ = nullptr;
    // What the document holds: the model's text generation (none yet: the first look takes the
    // whole text), the lines of it cut before the document's first line, and the position of
    // the document's end.
    uint64_t generation_ = UINT64_MAX;
    uint64_t shownCutLines_ = 0;
    uint64_t shownEnd_ = 0;
    int reported_ = -1; // the position the model holds, as far as the view knows
    bool reportPending_ = false;
};

class TextMessageView final : public ControlView {
  public:
    using ControlView::ControlView;

  protected:
    bool hasLabelAbove() const override { return false; }

    QWidget* createWidget(QWidget* host, const ControlSnapshot& /*snapshot*/) override {
        label_ = new QLabel(host);
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label_;
    }

    // A text message takes no input: nothing to change.
    bool showIndicator(bool /*indicator*/) override { return true; }

    void applyContent(const ControlSnapshot& s, uint32_t /*what*/) override {
        label_->setText(Text(s.valueText));
    }

    // A text colour that would be hard to read on the window (the pure green of a link status
    // has a contrast of about 1.2:1) is shown as a badge: the colour as the background, black
    // or white text on it. The model keeps the colour it was given.
    void applyColors(const ControlSnapshot& s) override {
        ControlView::applyColors(s);
        const QColor text = ColorFromRgb(s.textColor);
        const QColor window = QPalette().color(QPalette::Window);
        const bool badge =
            s.ctrlColor < 0 && s.textColor != 0 && ContrastRatio(text, window) < kLegibleContrast;
        if (badge) {
            QPalette palette = label_->palette();
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                palette.setColor(group, QPalette::Window, text);
                palette.setColor(group, QPalette::WindowText, TextColorOn(text));
            }
            label_->setPalette(palette);
        }
        label_->setAutoFillBackground(s.ctrlColor >= 0 || badge);
    }

  private:
    QLabel* label_ = nullptr;
};

class DecorationView final : public ControlView {
  public:
    using ControlView::ControlView;

  protected:
    bool hasLabelAbove() const override { return false; }

    QWidget* createWidget(QWidget* host, const ControlSnapshot& /*snapshot*/) override {
        frame_ = new QFrame(host);
        frame_->setFrameShape(QFrame::Panel);
        frame_->setFrameShadow(QFrame::Raised);
        frame_->lower(); // decorations lie under the controls they frame
        return frame_;
    }

    void applyContent(const ControlSnapshot& /*s*/, uint32_t /*what*/) override {}
    bool showIndicator(bool /*indicator*/) override { return true; } // takes no input

    void applyColors(const ControlSnapshot& s) override {
        ControlView::applyColors(s);
        frame_->setAutoFillBackground(s.ctrlColor >= 0);
    }

  private:
    QFrame* frame_ = nullptr;
};

} // namespace

ControlView* NewStringView(int panel, int control) {
    return new StringView(panel, control);
}
ControlView* NewTextBoxView(int panel, int control) {
    return new TextBoxView(panel, control);
}
ControlView* NewTextMessageView(int panel, int control) {
    return new TextMessageView(panel, control);
}
ControlView* NewDecorationView(int panel, int control) {
    return new DecorationView(panel, control);
}
