// Reads Designer XML with QtCore's stream reader into the records of ui_file.h.
#include "runtime/ui_file.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace corvane::model {
namespace {

std::string Str(QStringView s) {
    return s.toString().toStdString();
}

// lineNumber is 64-bit; it is narrowed to int for the records.
int Line(const QXmlStreamReader& r) {
    return static_cast<int>(r.lineNumber());
}

// Expects the reader on a <property> start element and leaves it past that element's end. Each
// child element is a value whose tag becomes the type: <property
// name="text"><string>Hi</string></property> gives type "string", text "Hi".
void ReadProperty(QXmlStreamReader& r, UiProperty* p) {
    p->name = Str(r.attributes().value(QLatin1String("name")));
    p->line = Line(r);
    // If a property holds several value elements, the last one's type and text win while fields
    // from all of them accumulate.
    while (r.readNextStartElement()) {
        p->type = Str(r.name());
        // Compound values (rect, font, size, color) have child elements; simple ones a text.
        QString text;
        // Tokens are read one by one instead of with readElementText so that sub-elements can be
        // gathered; readElementText consumes each nested end tag, so the first end tag seen here
        // is the value element's own.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isCharacters()) {
                text += r.text();
            } else if (r.isStartElement()) {
                std::string field = Str(r.name());
                // Example: <rect><x>10</x><width>80</width></rect> gives fields x="10" and
                // width="80"; IncludeChildElements flattens any deeper nesting into one text.
                p->fields[field] = r.readElementText(QXmlStreamReader::IncludeChildElements)
                                       .trimmed()
                                       .toStdString();
            } else if (r.isEndElement()) {
                break;
            }
        }
        // Simple values keep their text untrimmed; for compound ones the whitespace collected
        // between child elements is discarded.
        if (p->fields.empty()) p->text = text.toStdString();
    }
}

// Each <item> becomes one property list appended to the widget's items in file order; other
// children of the item are skipped.
void ReadItem(QXmlStreamReader& r, UiWidget* w) {
    std::vector<UiProperty> item;
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("property")) {
            UiProperty p;
            ReadProperty(r, &p);
            item.push_back(std::move(p));
        } else {
            r.skipCurrentElement();
        }
    }
    w->items.push_back(std::move(item));
}

// Actions go into the document's list, not the widget's, at whatever depth they appear.
void ReadAction(QXmlStreamReader& r, UiDocument* doc) {
    UiAction a;
    a.name = Str(r.attributes().value(QLatin1String("name")));
    a.line = Line(r);
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("property")) {
            UiProperty p;
            ReadProperty(r, &p);
            a.properties.push_back(std::move(p));
        } else {
            r.skipCurrentElement();
        }
    }
    doc->actions.push_back(std::move(a));
}

// Panel files nest a handful of levels (panel set, window, central widget, control; menus in
// menus); deeper nesting is refused before it can exhaust the stack of this recursive reader.
constexpr int kMaxWidgetDepth = 64;

void ReadWidget(QXmlStreamReader& r, UiWidget* w, UiDocument* doc, int depth) {
    // raiseError stops the reader: each enclosing readNextStartElement loop then returns false, so
    // the recursion unwinds and ReadUiDocument reports the message.
    if (depth > kMaxWidgetDepth) {
        r.raiseError(
            QString::fromLatin1("widgets nest deeper than %1 levels").arg(kMaxWidgetDepth));
        return;
    }
    w->className = Str(r.attributes().value(QLatin1String("class")));
    w->name = Str(r.attributes().value(QLatin1String("name")));
    w->line = Line(r);
    while (r.readNextStartElement()) {
        auto tag = r.name();
        if (tag == QLatin1String("property")) {
            UiProperty p;
            ReadProperty(r, &p);
            w->properties.push_back(std::move(p));
        } else if (tag == QLatin1String("widget")) {
            UiWidget child;
            ReadWidget(r, &child, doc, depth + 1);
            w->children.push_back(std::move(child));
        } else if (tag == QLatin1String("item")) {
            ReadItem(r, w);
        } else if (tag == QLatin1String("addaction")) {
            // Only the action name is kept; the element itself is skipped.
            w->addActions.push_back(Str(r.attributes().value(QLatin1String("name"))));
            r.skipCurrentElement();
        } else if (tag == QLatin1String("action")) {
            ReadAction(r, doc);
        } else if (tag == QLatin1String("layout")) {
            // Only the first layout's line is kept; the layout's contents, including any widgets
            // placed inside it, are skipped with it.
            if (!w->layoutLine) w->layoutLine = Line(r);
            r.skipCurrentElement();
        } else {
            r.skipCurrentElement(); // attribute, zorder, ...
        }
    }
}

} // namespace

// The first property with the name wins; null when none has it.
const UiProperty* UiWidget::property(const std::string& propertyName) const {
    for (const auto& p : properties)
        if (p.name == propertyName) return &p;
    return nullptr;
}

const UiProperty* UiAction::property(const std::string& propertyName) const {
    for (const auto& p : properties)
        if (p.name == propertyName) return &p;
    return nullptr;
}

bool ReadUiDocument(const std::string& bytes, UiDocument* doc, int* errorLine, std::string* error) {
    QXmlStreamReader r(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    bool haveRoot = false;
    // An empty input yields no start element and falls through to the checks below, ending as "the
    // document ends early".
    if (r.readNextStartElement()) {
        if (r.name() != QLatin1String("ui")) {
            *errorLine = Line(r);
            *error =
                "not a Designer file: the document element is <" + Str(r.name()) + ">, not <ui>";
            return false;
        }
        while (r.readNextStartElement()) {
            // Only the first top-level widget becomes the root; later widgets and other elements
            // such as <resources> are skipped.
            if (r.name() == QLatin1String("widget") && !haveRoot) {
                ReadWidget(r, &doc->root, doc, 1);
                haveRoot = true;
            } else {
                r.skipCurrentElement();
            }
        }
    }
    // The loop above stops at the end tag of the document element, so without this extra read
    // trailing content after </ui> would go unnoticed.
    if (!r.hasError()) r.readNext();                  // reports content after the document element
    // CustomError comes only from raiseError in ReadWidget, so its message is reported without the
    // "malformed XML" prefix.
    if (r.error() == QXmlStreamReader::CustomError) { // a limit of this reader, not bad XML
        *errorLine = Line(r);
        *error = r.errorString().toStdString();
        return false;
    }
    // A premature end is left to the next check so that a truncated file gets a plain message
    // instead of the reader's own.
    if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        *errorLine = Line(r);
        *error = "malformed XML: " + r.errorString().toStdString();
        return false;
    }
    if (r.hasError()) {
        *errorLine = Line(r);
        *error = "malformed XML: the document ends early";
        return false;
    }
    // A well-formed <ui> without a widget child, such as <ui version="4.0"/>, ends here.
    if (!haveRoot) {
        *errorLine = Line(r);
        *error = "no widget in the file";
        return false;
    }
    return true;
}

} // namespace corvane::model
