#include "app/AppStartup.h"
#include "app/views/MainWindow.h"
#include "platform/Fonts.h"
#include "platform/views/ApplicationStyle.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillstone"));
    QApplication::setOrganizationName(QStringLiteral("Quillstone"));

    qs::Fonts::installSubstitutions();
    QApplication::setFont(qs::Fonts::system(13));
    qs::appstyle::install(app);

    qs::AppStartup startup;
    MainWindow window;
    window.show();
    startup.run();
    return app.exec();
}
