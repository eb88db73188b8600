#pragma once

#include <QAccessibleObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// What a screen reader (any program on the accessibility bus) reads of a text
// field that may hide its text, the password fields: while the field is
// masked (any echo mode but Normal) its text reads as the bullets it shows,
// as GTK's password entries do; its real text is readable only while it is
// shown in clear. Otherwise the field reads as Qt Quick's own text fields do:
// its name and description (Accessible.name/description), role, states,
// extents, caret, selection, and the items inside it (the eye button).
//
// It serves the text inputs that declare the property `accessibleTextMasking`
// (AppTextField's does). Qt Quick's own accessible text field reports the
// real text whatever the echo mode. (Qt Quick 6.4 tells no text of an edit in
// its change events, only the caret's moves; the screen-reader check listens
// to them and fails should that change.)
class MaskedTextAccessible : public QAccessibleObject,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface,
                             public QAccessibleActionInterface
{
public:
    static inline const char markerProperty[] = "accessibleTextMasking";

    explicit MaskedTextAccessible(QQuickItem *field);

    // Puts this in charge of the marked fields (once; the first field's
    // AccessibleTextGuard does it before any marked field exists).
    static void install();
    static bool isMarked(QObject *object);
    static bool isMasked(QObject *field);
    // The text as a reader may see it: the bullets while masked.
    static QString readableText(QObject *field);

    bool isValid() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QList<QQuickItem *> childItems() const;
    QString attachedText(const char *property) const;

    QPointer<QQuickItem> m_field;
};

// Declared in AppTextField before its text input: makes sure the masked
// reading is installed before any field that needs it exists.
class AccessibleTextGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AccessibleTextGuard(QObject *parent = nullptr);
};

} // namespace velmora
