#pragma once

#include <QWidget>

#include <functional>

namespace qs {

// The in-app guide page. Until its articles and support assistant exist it
// offers the one thing other screens rely on: replaying the welcome tour.
class UserGuideView : public QWidget {
    Q_OBJECT
public:
    explicit UserGuideView(std::function<void()> onReplayTour, QWidget *parent = nullptr);
};

} // namespace qs
