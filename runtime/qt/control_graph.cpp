// Graphs: one QCustomPlot per graph control, one curve per model plot (points joined in their
// order, as plotted). Redrawn with a queued replot, so at most once per frame.
#include "runtime/qt/colors.h"
#include "runtime/qt/control_kinds.h"
#include "runtime/qt/control_view.h"
#include "runtime/qt/graph_extras.h"
#include "runtime/qt/label_text.h"
#include "runtime/qt/running_range.h"
#include "runtime/userint.h"

#include <qcustomplot.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

Qt::PenStyle PenStyleOf(int lineStyle) {
    switch (lineStyle) {
    case VAL_DASH:
        return Qt::DashLine;
    case VAL_DOT:
        return Qt::DotLine;
    default:
        return Qt::SolidLine;
    }
}

QCPScatterStyle ScatterOf(const PlotSnapshot& p, const QColor& color) {
    // A thin line has no point marks; connected points and scatter plots show their point style.
    if (p.plotStyle != VAL_CONNECTED_POINTS && p.plotStyle != VAL_SCATTER) return QCPScatterStyle();
    switch (p.pointStyle) {
    case VAL_NO_POINT:
        return QCPScatterStyle();
    case VAL_SOLID_SQUARE:
        return QCPScatterStyle(QCPScatterStyle::ssSquare, color, color, 6);
    case VAL_SMALL_SOLID_SQUARE:
        return QCPScatterStyle(QCPScatterStyle::ssSquare, color, color, 3);
    default:
        return QCPScatterStyle(QCPScatterStyle::ssDisc, color, color, 4);
    }
}

class GraphView final : public ControlView {
  public:
    using ControlView::ControlView;

  protected:
    // The label is the graph's title, inside the plot.
    bool hasLabelAbove() const override { return false; }
    // A graph takes no value from a person; zoom and pan only change the view.
    bool showIndicator(bool /*indicator*/) override { return true; }

    QWidget* createWidget(QWidget* host, const ControlSnapshot& /*snapshot*/) override {
        plot_ = new QCustomPlot(host);
        // Plots are drawn in bright colours (white and yellow among them) on a dark area.
        plot_->axisRect()->setBackground(Qt::black);
        for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
            axis->grid()->setPen(QPen(QColor(90, 90, 90), 0, Qt::DotLine));
        }
        plot_->legend->setBrush(QColor(0, 0, 0, 200));
        plot_->legend->setTextColor(Qt::white);
        plot_->legend->setBorderPen(QPen(Qt::gray));
        plot_->legend->setVisible(false);
        InstallGraphExtras(plot_, [this] { return xFormat_ == VAL_ABSOLUTE_TIME_FORMAT; });
        return plot_;
    }

    void applyContent(const ControlSnapshot& s, uint32_t /*what*/) override {
        applyTitle(s);
        // A delayed change of the plots shows once the model draws it (a new revision).
        if (s.plotsRevision != revision_ || s.xOffset != shownOffset_) {
            syncPlots(s, s.xOffset != shownOffset_);
            revision_ = s.plotsRevision;
            shownOffset_ = s.xOffset;
        }
        if (s.xFormat != xFormat_) {
            if (s.xFormat == VAL_ABSOLUTE_TIME_FORMAT) {
                timeTicker_ = QSharedPointer<QCPAxisTickerTime>::create();
                plot_->xAxis->setTicker(timeTicker_);
            } else {
                timeTicker_.reset();
                plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
            }
            xFormat_ = s.xFormat;
        }
        plot_->xAxis->setLabel(QString::fromStdString(s.xName));
        plot_->yAxis->setLabel(QString::fromStdString(s.yName));
        // A graph that asks for legend items wants its plots named on the screen.
        plot_->legend->setVisible((s.legendVisible || s.legendVisibleItems > 0) &&
                                  !s.plots.empty());
        plot_->setInteractions(s.zoomAndPan ? QCP::iRangeDrag | QCP::iRangeZoom
                                            : QCP::Interactions());
        scaleAxis(plot_->xAxis, s.xAxis, s.xOffset);
        if (s.yAxis.mode == VAL_AUTOSCALE)
            autoscaleValues();
        else
            scaleAxis(plot_->yAxis, s.yAxis, 0.0);
        // Elapsed time reads m:ss, and h:mm:ss once the axis passes an hour.
        if (timeTicker_)
            timeTicker_->setTimeFormat(plot_->xAxis->range().upper >= 3600.0
                                           ? QStringLiteral("%h:%m:%s")
                                           : QStringLiteral("%m:%s"));
        plot_->replot(QCustomPlot::rpQueuedReplot);
    }

  private:
    void applyTitle(const ControlSnapshot& s) {
        const bool show = s.labelVisible && !s.label.empty();
        if (show && title_ == nullptr) {
            plot_->plotLayout()->insertRow(0);
            title_ =
                new QCPTextElement(plot_, QString(), QFont(plot_->font().family(), 9, QFont::Bold));
            plot_->plotLayout()->addElement(0, 0, title_);
        } else if (!show && title_ != nullptr) {
            plot_->plotLayout()->remove(title_);
            plot_->plotLayout()->simplify();
            title_ = nullptr;
        }
        if (title_ != nullptr) title_->setText(PlainLabelText(s.label));
    }

    // One drawn plot: a QCPGraph while its x values never go back (sorted keys: appending costs
    // no more than the new points, and adaptive sampling keeps long plots fast to draw), a
    // QCPCurve otherwise (points joined in the order they were plotted).
    struct Shown {
        QCPAbstractPlottable* plottable = nullptr;
        bool sorted = false;
        std::shared_ptr<const PlotPoints> points;
        uint64_t first = 0, end = 0; // sequence numbers of the points the plottable holds
        RunningRange values;         // of a sorted plot's points, for the autoscaled value axis
    };

    static QVector<double> Shifted(const std::vector<double>& v, double offset) {
        QVector<double> out(static_cast<qsizetype>(v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            out[static_cast<qsizetype>(i)] = v[i] + offset;
        return out;
    }

    // Fills the plottable with all the points of the plot.
    void fillWhole(Shown& shown, double offset) {
        const PlotPoints::Delta d = shown.points->since(0);
        const QVector<double> keys = Shifted(d.x, offset), values = Shifted(d.y, 0.0);
        if (shown.sorted)
            static_cast<QCPGraph*>(shown.plottable)->setData(keys, values, true);
        else
            static_cast<QCPCurve*>(shown.plottable)->setData(keys, values);
        shown.values.clear();
        if (shown.sorted) {
            for (size_t i = 0; i < d.y.size(); ++i)
                shown.values.append(d.first + i, d.y[i]);
        }
        shown.first = d.first;
        shown.end = d.end;
    }

    // Brings a sorted plot up to date with what was appended and dropped since it was shown.
    void followStream(Shown& shown, double offset) {
        const PlotPoints::Delta d = shown.points->since(shown.end);
        auto* graph = static_cast<QCPGraph*>(shown.plottable);
        if (d.first > shown.first) {
            if (d.first >= shown.end) {
                graph->data()->clear();
            } else {
                const auto keep = static_cast<int>(d.first - shown.first);
                graph->data()->removeBefore(graph->data()->at(keep)->key);
            }
            shown.first = d.first;
            shown.values.dropBefore(d.first);
        }
        if (!d.x.empty()) graph->addData(Shifted(d.x, offset), Shifted(d.y, 0.0), true);
        for (size_t i = 0; i < d.y.size(); ++i)
            shown.values.append(d.copiedFrom + i, d.y[i]);
        shown.end = d.end;
    }

    void syncPlots(const ControlSnapshot& s, bool offsetChanged) {
        std::map<int, Shown> kept;
        for (const PlotSnapshot& p : s.plots) {
            if (!p.points) continue;
            Shown shown;
            if (auto it = shown_.find(p.handle); it != shown_.end()) {
                shown = std::move(it->second);
                shown_.erase(it);
            }
            const bool sorted = p.points->ascending();
            const bool same = shown.plottable != nullptr && shown.points == p.points &&
                              shown.sorted == sorted && !offsetChanged;
            if (!same) {
                if (shown.plottable != nullptr) plot_->removePlottable(shown.plottable);
                shown.plottable = sorted ? static_cast<QCPAbstractPlottable*>(
                                               new QCPGraph(plot_->xAxis, plot_->yAxis))
                                         : new QCPCurve(plot_->xAxis, plot_->yAxis);
                shown.sorted = sorted;
                shown.points = p.points;
                fillWhole(shown, s.xOffset);
            } else if (sorted) {
                followStream(shown, s.xOffset);
            } else {
                fillWhole(shown, s.xOffset);
            }
            style(shown, p);
            kept[p.handle] = std::move(shown);
        }
        for (auto& [handle, shown] : shown_)
            plot_->removePlottable(shown.plottable);
        shown_ = std::move(kept);
    }

    static void style(const Shown& shown, const PlotSnapshot& p) {
        const QColor color = ColorFromRgb(p.color);
        shown.plottable->setPen(QPen(color, 1, PenStyleOf(p.lineStyle)));
        shown.plottable->setName(QString::fromStdString(p.legendText));
        const QCPScatterStyle scatter = ScatterOf(p, color);
        const int skip = std::max(0, p.pointFrequency - 1);
        if (shown.sorted) {
            auto* graph = static_cast<QCPGraph*>(shown.plottable);
            graph->setLineStyle(p.plotStyle == VAL_SCATTER ? QCPGraph::lsNone : QCPGraph::lsLine);
            graph->setScatterStyle(scatter);
            graph->setScatterSkip(skip);
        } else {
            auto* curve = static_cast<QCPCurve*>(shown.plottable);
            curve->setLineStyle(p.plotStyle == VAL_SCATTER ? QCPCurve::lsNone : QCPCurve::lsLine);
            curve->setScatterStyle(scatter);
            curve->setScatterSkip(skip);
        }
    }

    // The value axis fitted to the values of the visible plots, as QCPAxis::rescale does, but
    // with the running range of each sorted plot instead of a pass over all its points.
    void autoscaleValues() {
        QCPRange fitted;
        bool any = false;
        for (auto& [handle, shown] : shown_) {
            if (!shown.plottable->realVisibility()) continue;
            QCPRange r;
            bool found = false;
            if (shown.sorted)
                found = shown.values.range(&r.lower, &r.upper);
            else
                r = shown.plottable->getValueRange(found);
            if (!found) continue;
            if (any)
                fitted.expand(r);
            else
                fitted = r;
            any = true;
        }
        if (!any) return;
        if (!QCPRange::validRange(fitted)) { // a flat line: centred in a range of today's size
            const double centre = (fitted.lower + fitted.upper) / 2.0;
            const double half = plot_->yAxis->range().size() / 2.0;
            fitted = QCPRange(centre - half, centre + half);
        }
        plot_->yAxis->setRange(fitted);
    }

    static void scaleAxis(QCPAxis* axis, const AxisSnapshot& a, double offset) {
        if (a.mode == VAL_AUTOSCALE) {
            bool anyData = false;
            for (QCPAbstractPlottable* p : axis->plottables()) {
                if (p->interface1D() != nullptr && p->interface1D()->dataCount() > 0)
                    anyData = true;
            }
            if (anyData) axis->rescale(true);
        } else if (a.max > a.min) {
            axis->setRange(a.min + offset, a.max + offset);
        }
    }

    QCustomPlot* plot_ = nullptr;
    QCPTextElement* title_ = nullptr;
    std::map<int, Shown> shown_; // by plot handle
    uint64_t revision_ = ~uint64_t{0};
    double shownOffset_ = 0.0;
    int xFormat_ = -1;
    QSharedPointer<QCPAxisTickerTime> timeTicker_;
};

} // namespace

ControlView* NewGraphView(int panel, int control) {
    return new GraphView(panel, control);
}
