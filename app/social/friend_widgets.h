#pragma once

#include "app/kit/qr.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;

namespace ui {
class SupportButton;
class TextLabel;
} // namespace ui

// The widgets only the friend invitation page uses: the invitation's QR code, the
// avatar of the friend it waits for, the block of QR code and code, and the tile of further ways
// to share.
namespace social_screens {

// How the invitation block uses the width it has: QR code and code column side by side from 250
// wide (else the QR code above the column), the larger QR code from 290 wide.
struct InvitationBlockLook
{
    bool sideBySide = false;
    int qrSize = 98;
    bool operator==(const InvitationBlockLook &) const = default;
};
InvitationBlockLook invitationBlockLook(qreal width);

// The QR code of an invitation's web link, size by size; its accessible name is label.
class InvitationQr final : public ui::QrCode
{
    Q_OBJECT

public:
    InvitationQr(const QUrl &link, QString label, int size, QWidget *parent = nullptr);
    void setLink(const QUrl &link) { setText(link.toString(QUrl::FullyEncoded)); }
};

// The awaited friend: a round seat with a person and a question mark. Decoration only.
class FriendAvatar final : public QWidget
{
    Q_OBJECT

public:
    explicit FriendAvatar(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {58, 58}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The QR code (framed) and the code column: the code's caption, the code itself (selectable),
// and the two copy buttons. Lays itself out by its own width (invitationBlockLook).
class InvitationBlock final : public QWidget
{
    Q_OBJECT

public:
    InvitationBlock(std::function<void()> copyLink, std::function<void()> copyCode,
                    QWidget *parent = nullptr);

    // The shown invitation: its code and web link.
    void setInvitation(const QString &code, const QUrl &webLink);
    void setTexts(const QString &caption, const QString &copyLink, const QString &copyCode,
                  const QString &qrLabel);

    InvitationBlockLook look() const { return invitationBlockLook(width()); }
    InvitationQr *qr() const { return m_qr; }
    QLabel *code() const { return m_code; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the QR code's frame and the column go at a width.
    struct Placement
    {
        QRect qrFrame;
        QRect column;
        int height = 0;
    };
    Placement placement(int width) const;

    InvitationQr *m_qr = nullptr;
    QWidget *m_column = nullptr;
    ui::TextLabel *m_caption = nullptr;
    QLabel *m_code = nullptr;
    ui::SupportButton *m_copyLink = nullptr;
    ui::SupportButton *m_copyCode = nullptr;
};

// A tile that opens and closes: a full-width header button with an expand mark over a body
// shown only while open.
class OptionsTile final : public QWidget
{
    Q_OBJECT

public:
    OptionsTile(QWidget *body, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    ui::SupportButton *header() const { return m_header; }
    QWidget *body() const { return m_body; }

private:
    ui::SupportButton *m_header = nullptr;
    QWidget *m_body = nullptr;
    bool m_expanded = false;
};

} // namespace social_screens
