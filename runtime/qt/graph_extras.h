// What users of plotting tools expect of a graph beyond drawing it: a context menu that saves the
// picture (PNG, PDF) and the plotted points (CSV), and a tip under the mouse with the name, time
// and value of the nearest point.
#pragma once

#include <QString>

#include <functional>

class QCustomPlot;

// `timeAxis` tells whether the x axis currently reads as elapsed time.
void InstallGraphExtras(QCustomPlot* plot, std::function<bool()> timeAxis);

// The points of every plot as CSV: a line "plot,x,y", then one line per point with the plot's
// name and x and y as the graph shows them. False when the file cannot be written.
bool SaveGraphCsv(QCustomPlot* plot, const QString& path);

// Elapsed seconds as the time axis shows them: m:ss, or h:mm:ss from an hour on.
QString ElapsedText(double seconds);

// The tip for the point nearest to pixel position (x, y) within `radius` pixels; empty when none.
QString GraphPointTip(QCustomPlot* plot, double x, double y, bool timeAxis, double radius = 12);
