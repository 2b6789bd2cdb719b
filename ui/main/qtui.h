// The Qt side of the libraries' small interfaces: message boxes owned by the
// window that made itself the owner, and the texts between Windows-1251 and Qt.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "core/startup/msgbox.h"
#include "core/startup/userio.h"

class QWidget;

namespace ferian {

class TRuntime;

QString QtText(std::string_view w1251);
std::string FromQtText(const QString& text);

// Message boxes as windows, with Russian buttons.
class TQtMessages : public IMessageUi {
 public:
  explicit TQtMessages(const TMsgOwners* owners) : owners_(owners) {}
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) override;
  int ShowRequest(TMsgRequest& request) override;
  void SetClipboardText(std::string_view text) override;

 private:
  const TMsgOwners* owners_;
};

// Message boxes of the run become windows.
void UseQtMessages(TRuntime& rt);

// Writes the lines every small window writes when it is created.
void LogFormCreated(TRuntime& rt, std::string_view className, std::string_view windowName);

}  // namespace ferian
