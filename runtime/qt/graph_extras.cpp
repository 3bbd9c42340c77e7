/*
 * Adds a context menu and a hover tip to a QCustomPlot graph. InstallGraphExtras connects the
 * plot's context-menu request to ShowMenu, whose three actions each hand a writer to SaveAs;
 * SaveAs asks for a path, adds the suffix and warns when the writer fails, and SaveGraphCsv is the
 * writer for points. With mouse tracking on, every mouse move calls GraphPointTip, whose empty
 * result hides the tip. ElapsedText formats x values whenever the axis reads as time.
 */
#include "runtime/qt/graph_extras.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTextStream>
#include <QToolTip>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

// Writes the picture or the points to a file the person chooses; says so when it fails.
void SaveAs(QCustomPlot* plot, const QString& title, const QString& filter, const QString& suffix,
            const std::function<bool(const QString&)>& save) {
    QString path = QFileDialog::getSaveFileName(plot, title, QString(), filter);
    // An empty path means the dialog was cancelled: nothing is written and no warning appears.
    if (path.isEmpty()) return;
    // The suffix is compared without regard to case, so "plot.PNG" stays as it is while "plot"
    // becomes "plot.png".
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
    if (!save(path))
        QMessageBox::warning(plot, title, QStringLiteral("Cannot write the file\n%1").arg(path));
}

void ShowMenu(QCustomPlot* plot, const QPoint& pos) {
    QMenu menu(plot);
    menu.addAction(QStringLiteral("Save Picture as PNG..."), plot, [plot] {
        SaveAs(plot, QStringLiteral("Save Picture"), QStringLiteral("PNG pictures (*.png)"),
               QStringLiteral(".png"), [plot](const QString& p) { return plot->savePng(p); });
    });
    menu.addAction(QStringLiteral("Save Picture as PDF..."), plot, [plot] {
        SaveAs(plot, QStringLiteral("Save Picture"), QStringLiteral("PDF documents (*.pdf)"),
               QStringLiteral(".pdf"), [plot](const QString& p) { return plot->savePdf(p); });
    });
    menu.addAction(QStringLiteral("Save Data as CSV..."), plot, [plot] {
        SaveAs(plot, QStringLiteral("Save Data"), QStringLiteral("csv files (*.csv)"),
               QStringLiteral(".csv"), [plot](const QString& p) { return SaveGraphCsv(plot, p); });
    });
    menu.exec(plot->mapToGlobal(pos));
}

} // namespace

QString ElapsedText(double seconds) {
    const bool negative = seconds < 0;
    // The sign is set aside and the magnitude rounded to whole seconds, so -59.6 gives s = 60 and
    // the text "-1:00".
    const long long s = std::llround(std::fabs(seconds));
    const long long h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    // Below an hour the minutes are not padded; from an hour on they take two digits. For example,
    // 3725 s gives h=1, m=2, sec=5 and the text "1:02:05", while 125 s gives "2:05".
    QString text = h > 0 ? QStringLiteral("%1:%2:%3")
                               .arg(h)
                               .arg(m, 2, 10, QLatin1Char('0'))
                               .arg(sec, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
    return negative ? QStringLiteral("-") + text : text;
}

bool SaveGraphCsv(QCustomPlot* plot, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&file);
    out << "plot,x,y\n";
    for (int i = 0; i < plot->plottableCount(); ++i) {
        QCPAbstractPlottable* p = plot->plottable(i);
        const QCPPlottableInterface1D* data = p->interface1D();
        // Plottables without one-dimensional data have no key/value points and are skipped.
        if (data == nullptr) continue;
        QString name = p->name();
        // A comma in a name would add a column, so each comma becomes a space.
        name.replace(QLatin1Char(','), QLatin1Char(' '));
        for (int k = 0; k < data->dataCount(); ++k)
            out << name << ',' << QString::number(data->dataMainKey(k), 'g', 12) << ','
                << QString::number(data->dataMainValue(k), 'g', 12) << '\n';
    }
    out.flush();
    // Write errors may only show after the buffered text is written out, so the stream is flushed
    // before the file's error state is read.
    return file.error() == QFileDevice::NoError;
}

QString GraphPointTip(QCustomPlot* plot, double x, double y, bool timeAxis, double radius) {
    // A point counts only when it is at most `radius` pixels away. Each point at that distance or
    // closer lowers the bound, so the nearest point across all graphs wins.
    double best = radius;
    QString tip;
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph* graph = plot->graph(i);
        if (graph->dataCount() == 0 || !graph->visible()) continue;
        const double key = graph->keyAxis()->pixelToCoord(x);
        // The points on either side of the mouse's x.
        auto it = graph->data()->findBegin(key, true);
        for (int side = 0; side < 2 && it != graph->data()->constEnd(); ++side, ++it) {
            // A NaN value marks no drawn point; `continue` still advances the iterator.
            if (std::isnan(it->value)) continue;
            const double px = graph->keyAxis()->coordToPixel(it->key);
            const double py = graph->valueAxis()->coordToPixel(it->value);
            const double d = std::hypot(px - x, py - y);
            if (d > best) continue;
            best = d;
            const QString at = timeAxis ? ElapsedText(it->key) : QString::number(it->key, 'g', 8);
            tip = QStringLiteral("%1\n%2  %3")
                      .arg(graph->name(), at, QString::number(it->value, 'g', 10));
        }
    }
    return tip;
}

void InstallGraphExtras(QCustomPlot* plot, std::function<bool()> timeAxis) {
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(plot, &QWidget::customContextMenuRequested, plot,
                     [plot](const QPoint& pos) { ShowMenu(plot, pos); });
    plot->setMouseTracking(true);
    QObject::connect(plot, &QCustomPlot::mouseMove, plot, [plot, timeAxis](QMouseEvent* event) {
        // The position is in widget pixels, the same space that coordToPixel returns, so the
        // distances compare directly.
        const QPointF pos = event->position();
        // `timeAxis` is asked again on every move, so a change of the axis format shows in the
        // next tip.
        const QString tip = GraphPointTip(plot, pos.x(), pos.y(), timeAxis());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPosition().toPoint(), tip, plot);
    });
}
