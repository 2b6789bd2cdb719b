// Progress of long library operations: a stack of nested steps whose display
// (caption, bar, busy cursor) is restored when a step ends, and the progress
// drawn inside a status-bar panel. The windows implement the small display
// interfaces below; without them nothing is shown and the logic runs the same.
#pragma once

#include <string>
#include <string_view>

namespace ferian {
class TRuntime;
}

namespace ferian::applib {

// A panel of a status bar that can draw a done part under its text.
class IStatusPanel {
 public:
  virtual ~IStatusPanel() = default;
  virtual int Index() const = 0;  // its index in the status bar
  virtual int Width() const = 0;
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
  // Draws the done part that wide (0: a plain text panel again) and repaints at once.
  virtual void ShowDone(int width) = 0;
};

class IProgressBar {
 public:
  virtual ~IProgressBar() = default;
  virtual int Max() const = 0;
  virtual void SetMax(int maximum) = 0;
  virtual int Position() const = 0;
  virtual void SetPosition(int position) = 0;
};

class ICaptionView {
 public:
  virtual ~ICaptionView() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
};

// Where progress goes: a status panel, a progress bar or nothing.
struct TProgressTarget {
  IStatusPanel* panel = nullptr;
  IProgressBar* bar = nullptr;
};

// The number of status panels that can show progress (indexes 0 to 9).
inline constexpr int kProgressPanels = 10;

// A negative maximum keeps the previous maximum and text. A panel remembers
// them and runs PanelProgress; a bar takes a non-negative maximum and the position.
void ShowProgressOn(TRuntime& rt, const TProgressTarget& target, int maximum, int position, std::string_view text);
// The panel shows the text (empty: the percentage done) over a done part of
// its width; maximum <= 0 makes it a plain panel again. A panel index above 9
// raises EAppLibError.
void PanelProgress(TRuntime& rt, IStatusPanel& panel, int maximum, int position, std::string_view text);

// ---- the progress stack ---------------------------------------------------------------

// The display that the steps drive; everything optional.
struct TProgressDisplay {
  ICaptionView* caption = nullptr;
  IProgressBar* bar = nullptr;
  TProgressTarget target;
  // Hourglass while any step runs.
  void (*setBusyCursor)(bool busy) = nullptr;
};
void RegisterProgressDisplay(TRuntime& rt, const TProgressDisplay& display);

// Starts a step; saves the display of the enclosing one. A pending abort
// request is cleared and ends the operation (EAbortOperation).
void StartProgress(TRuntime& rt, std::string_view caption, int maximum, bool noMessagePump);
// Moves the bar (at most once per 100 ms).
void StepProgress(TRuntime& rt, int position, bool noMessagePump, std::string_view caption);
// Ends the step and restores the enclosing display.
void EndProgress(TRuntime& rt);

void PushProgressState(TRuntime& rt, std::string_view caption, int position, int maximum);
// False when the stack is empty.
bool PopProgressState(TRuntime& rt, std::string& caption, int& position, int& maximum);
int ProgressDepth(TRuntime& rt);

}  // namespace ferian::applib
