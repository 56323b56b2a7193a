#pragma once

#include "app/kit/widgets.h"

#include <QWidget>

#include <memory>

class GameController;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace screens {

// The most characters a nickname may have, counted as the service counts them: in Unicode code
// points (a character outside the Basic Multilingual Plane, an emoji say, is one, not two).
inline constexpr int nicknameMaxLength = 24;

// The number of code points of text (a lone surrogate counts as one).
int codePointCount(const QString &text);

// The public nickname form for an eligible player: the heading, a note that it is optional, the
// field (at most 24 characters, with its counter), the current error's text (as the error banner
// words it, never a bare text key) and save. Once the
// profile has a nickname it shows that name instead; for a player who is not eligible it shows
// nothing. The typed text lives as long as the panel.
class NicknamePanel final : public QWidget
{
    Q_OBJECT

public:
    explicit NicknamePanel(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);

    void refresh();
    void save();
    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *counter() const { return m_counter; }
    ui::OstleButton *saveButton() const { return m_save; }
    // The nickname shown once set (empty while the form shows).
    QString shownName() const;
    bool formShown() const;

private:
    std::weak_ptr<GameController> m_controller;
    QWidget *m_form = nullptr;
    QWidget *m_nameFrame = nullptr;
    QLabel *m_name = nullptr;
    ui::TextLabel *m_heading = nullptr;
    ui::TextLabel *m_optional = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_error = nullptr;
    ui::OstleButton *m_save = nullptr;
};

} // namespace screens
