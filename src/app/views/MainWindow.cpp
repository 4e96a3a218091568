#include "MainWindow.h"

#include <QStackedWidget>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillstone"));
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(MinimumWidth, MinimumHeight);
    m_root = new QStackedWidget(this);
    m_root->setObjectName(QStringLiteral("rootContainer"));
    setCentralWidget(m_root);
}
