// A product panel of any size for the tests and the benchmark of loading and binding: the
// controls of a small product first, then blocks of controls whose names give binding work in
// every walk (mirrors, text senders, group mappings, on/off lists, plain controls).
#pragma once

#include <string>

inline std::string LargePanelDoc(int controls) {
    auto widget = [](const std::string& cls, const std::string& name, int y,
                     const std::string& props) {
        return "<widget class=\"" + cls + "\" name=\"" + name +
               "\"><property name=\"geometry\"><rect><x>10</x><y>" + std::to_string(y) +
               "</y><width>80</width><height>20</height></rect></property>" + props + "</widget>\n";
    };
    auto text = [](const std::string& value) {
        return "<property name=\"text\"><string>" + value + "</string></property>";
    };
    auto constant = [](const std::string& name) {
        return "<property name=\"constantName\" stdset=\"0\"><string>" + name +
               "</string></property>";
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n"
                      "<widget class=\"QWidget\" name=\"PANEL\"><property name=\"geometry\"><rect>"
                      "<x>0</x><y>0</y><width>800</width><height>600</height></rect></property>"
                      "<property name=\"windowTitle\"><string>Large</string></property>\n";
    const char* product[] = {"TIME", "G_D_INQ_0", "G_D_INQ_1", "D_S_OUT_0", "D_S_OUT_1"};
    int n = 0;
    for (const char* name : product)
        if (n < controls) xml += widget("QSpinBox", name, 10 * n++, "");
    for (int k = 0; n < controls; ++k) {
        const std::string v = "V" + std::to_string(k);
        const std::string kinds[] = {"V", "6_", "9_", "L", "5_", "B"};
        for (const std::string& kind : kinds) {
            if (n >= controls) break;
            const int y = 10 * n++;
            if (kind == "V")
                xml += widget("QSpinBox", v, y, "");
            else if (kind == "6_")
                xml += widget("QSpinBox", "M" + v, y, constant("6_" + v)); // mirror of V<k>
            else if (kind == "9_")
                xml += widget("QLineEdit", "S" + v, y, constant("9_" + v)); // text sender
            else if (kind == "L")
                xml += widget("QLabel", "L" + v, y, text("label " + v));
            else if (kind == "5_")
                xml += widget("QSpinBox", "G" + v, y, constant("5_G_D_" + v)); // group mapping
            else
                xml += widget("QLineEdit", "B_OUD_0_" + v, y,
                              text("ON=" + v + ";6_" + v + ";missing;OFF=L" + v + ";"));
        }
    }
    xml += "</widget>\n</ui>\n";
    return xml;
}
