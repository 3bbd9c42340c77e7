// The line limit of a text box: a traffic window that runs for days keeps its newest lines.
#pragma once

// Keeps at least `lines` lines (0 = every line, the default): once a tenth more has been
// appended, the oldest lines are dropped down to the limit, so that counting and cutting happen
// once per many appends. Returns 0, or a negative UiError (not a text box, negative limit).
int SetTextBoxLineLimit(int panel, int control, int lines);
int GetTextBoxLineLimit(int panel, int control, int* lines);
