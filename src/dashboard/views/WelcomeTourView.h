#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace qs {

class ZazeVurora;

// The first-run tour over the dashboard: a few pages of what the app does,
// with a way on to the user guide. It closes through `close`.
class WelcomeTourView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 5;

    WelcomeTourView(std::function<void()> close, std::function<void()> openGuide, QWidget *parent = nullptr);

    int page() const { return m_page; }
    void setPage(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void layoutCard();

    std::function<void()> m_close;
    std::function<void()> m_openGuide;
    int m_page = 0;
    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QLabel *m_step = nullptr;
    ZazeVurora *m_back = nullptr;
    ZazeVurora *m_next = nullptr;
    ZazeVurora *m_guide = nullptr;
};

} // namespace qs
