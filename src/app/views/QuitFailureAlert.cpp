#include "QuitFailureAlert.h"

#include <QMessageBox>

namespace qs {

void showQuitFailureAlert(const QuitFailure &failure, QWidget *parent)
{
    auto *alert = new QMessageBox(QMessageBox::Critical, QStringLiteral("Quillstone"), failure.message,
                                  QMessageBox::NoButton, parent);
    alert->setObjectName(QStringLiteral("QuitFailureAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(failure.informative);
    alert->addButton(QuitFailure::buttonTitle(), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace qs
