/*
 * Gives assistive technology a view of marked text fields in which hidden input is replaced by
 * mask characters. Once install() has registered the factory, Qt asks it for an object's
 * interface, and it answers for Qt Quick items that carry the marker property. Reads of the value,
 * of text ranges and of the character count go through readableText(), which decides on masking;
 * edits go to the field itself by property or method name. The field can be destroyed while its
 * interface still exists, so m_field is checked before use, for attachedText() by its caller.
 */
#include "theme/controls/masked_text_accessible.h"

#include <QQuickWindow>

#include <functional>

namespace velmora {

namespace {

// TextInput.Normal and TextInput.NoEcho (QQuickTextInput::EchoMode).
constexpr int normalEcho = 0;
constexpr int noEcho = 1;

// One character of the mask: the field's own (what it shows), else a bullet.
QChar maskCharacterOf(const QObject *field)
{
    const QString own = field->property("passwordCharacter").toString();
    return own.isEmpty() ? QChar(0x25CF) : own.at(0);
}

QString masked(const QObject *field, const QString &text)
{
    // NoEcho hides even the length, so the result is empty. Otherwise there is one mask character
    // per UTF-16 unit, which keeps cursor, selection and edit offsets equal in the masked and the
    // real text.
    if (field->property("echoMode").toInt() == noEcho)
        return {};
    return QString(text.size(), maskCharacterOf(field));
}

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Asked once per class of the object, most derived first: answer then.
    if (!object || className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    // A null answer leaves the object to other factories. A marked object is a Qt Quick item, so
    // the cast below succeeds.
    if (!MaskedTextAccessible::isMarked(object))
        return nullptr;
    return new MaskedTextAccessible(qobject_cast<QQuickItem *>(object));
}

} // namespace

// ---- installing ----------------------------------------------------------

void MaskedTextAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&factory);
}

bool MaskedTextAccessible::isMarked(QObject *object)
{
    // The marker counts by being declared, whatever its value.
    return object && object->isQuickItemType() && object->metaObject()->indexOfProperty(markerProperty) >= 0;
}

bool MaskedTextAccessible::isMasked(QObject *field)
{
    // Any mode but Normal counts, so PasswordEchoOnEdit stays masked here even while the field
    // shows what is typed.
    return field->property("echoMode").toInt() != normalEcho;
}

QString MaskedTextAccessible::readableText(QObject *field)
{
    const QString text = field->property("text").toString();
    return isMasked(field) ? masked(field, text) : text;
}

AccessibleTextGuard::AccessibleTextGuard(QObject *parent)
    : QObject(parent)
{
    // One guard is enough, as the factory serves the whole process. It has to exist before a field
    // is first queried, because QAccessible caches the interface it creates for an object.
    MaskedTextAccessible::install();
}

// ---- the interface --------------------------------------------------------

MaskedTextAccessible::MaskedTextAccessible(QQuickItem *field)
    : QAccessibleObject(field)
    , m_field(field)
{ }

bool MaskedTextAccessible::isValid() const
{
    return !m_field.isNull();
}

QWindow *MaskedTextAccessible::window() const
{
    return m_field ? m_field->window() : nullptr;
}

QAccessibleInterface *MaskedTextAccessible::parent() const
{
    if (!m_field)
        return nullptr;
    // The content item is represented by its window, so the walk stops there. A field outside a
    // window gets null if no ancestor is in the tree.
    QQuickWindow *window = m_field->window();
    QQuickItem *root = window ? window->contentItem() : nullptr;
    // The nearest item above that is in the tree; the window above them all.
    for (QQuickItem *item = m_field->parentItem(); item && item != root; item = item->parentItem()) {
        if (QAccessibleInterface *above = QAccessible::queryAccessibleInterface(item))
            return above;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QList<QQuickItem *> MaskedTextAccessible::childItems() const
{
    // The items inside the field that are in the tree (the eye button),
    // looking through those that are not, as Qt Quick's own items do. A text
    // without a name is decoration (Qt 6.4 puts its ignored icons in the tree
    // once a screen reader is on): it is left out.
    QList<QQuickItem *> found;
    // Recursion stops at an item that is in the tree, since that item reports its own children.
    // The list is built anew on each call, so an index holds only while the items inside the field
    // stay the same.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            QAccessibleInterface *inTree = QAccessible::queryAccessibleInterface(child);
            if (!inTree)
                collect(child);
            else if (inTree->role() != QAccessible::StaticText || !inTree->text(QAccessible::Name).isEmpty())
                found.append(child);
        }
    };
    if (m_field)
        collect(m_field);
    return found;
}

QAccessibleInterface *MaskedTextAccessible::child(int index) const
{
    const QList<QQuickItem *> items = childItems();
    return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index)) : nullptr;
}

int MaskedTextAccessible::childCount() const
{
    return int(childItems().size());
}

int MaskedTextAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // An object that is not a Qt Quick item casts to null, which the list does not contain, so the
    // result is -1.
    return child ? int(childItems().indexOf(qobject_cast<QQuickItem *>(child->object()))) : -1;
}

QAccessibleInterface *MaskedTextAccessible::childAt(int x, int y) const
{
    const QList<QQuickItem *> items = childItems();
    // Backwards, because among siblings with equal z the later one is painted on top. Null means
    // that no child is hit, though the field itself may be.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        QAccessibleInterface *child = QAccessible::queryAccessibleInterface(*it);
        if (child && !child->state().invisible && child->rect().contains(x, y))
            return child;
    }
    return nullptr;
}

QString MaskedTextAccessible::attachedText(const char *property) const
{
    // The item's Accessible attached object (Accessible.name, ...).
    for (QObject *child : m_field->children()) {
        // The attached object is a QObject child of the item and exists once QML uses Accessible
        // on it; without one the result is empty.
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property(property).toString();
    }
    return {};
}

QString MaskedTextAccessible::text(QAccessible::Text type) const
{
    if (!m_field)
        return {};
    switch (type) {
    case QAccessible::Name: {
        const QString name = attachedText("name");
        return name.isEmpty() ? m_field->property("placeholderText").toString() : name;
    }
    case QAccessible::Description:
        return attachedText("description");
    case QAccessible::Value:
        return readableText(m_field);
    default:
        return {};
    }
}

void MaskedTextAccessible::setText(QAccessible::Text type, const QString &text)
{
    // Writes the real text; reading the value back gives the mask again if the field is masked.
    if (m_field && type == QAccessible::Value && !m_field->property("readOnly").toBool())
        m_field->setProperty("text", text);
}

QAccessible::Role MaskedTextAccessible::role() const
{
    return QAccessible::EditableText;
}

QAccessible::State MaskedTextAccessible::state() const
{
    QAccessible::State state;
    if (!m_field)
        return state;
    QWindow *shownIn = window();
    const QRect extents = rect();
    // rect() is null without a window or while the item is hidden. A hidden field in a window is
    // also reported as offscreen below, because a null rectangle intersects nothing.
    state.invisible = !shownIn || !shownIn->isVisible() || !m_field->isVisible() || extents.isNull()
        || qFuzzyIsNull(m_field->opacity());
    if (shownIn && !QRect(shownIn->mapToGlobal(QPoint(0, 0)), shownIn->size()).intersects(extents))
        state.offscreen = true;
    state.focusable = m_field->isEnabled();
    state.focused = m_field->hasActiveFocus();
    state.disabled = !m_field->isEnabled();
    state.readOnly = m_field->property("readOnly").toBool();
    state.editable = !state.readOnly;
    state.selectableText = true;
    state.passwordEdit = isMasked(m_field);
    return state;
}

QRect MaskedTextAccessible::rect() const
{
    if (!m_field || !m_field->window() || !m_field->isVisible())
        return {};
    const QPointF topLeft = m_field->mapToScene(QPointF(0, 0));
    return QRect(m_field->window()->mapToGlobal(topLeft.toPoint()), m_field->size().toSize());
}

void *MaskedTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each cast yields the address of that base within this object, which the caller needs because
    // it reads the untyped pointer as exactly that interface. A read-only field withholds the
    // editing interface here; the editing methods themselves do not test for it.
    switch (type) {
    case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface *>(this);
    case QAccessible::EditableTextInterface:
        return m_field && !m_field->property("readOnly").toBool()
            ? static_cast<QAccessibleEditableTextInterface *>(this)
            : nullptr;
    case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface *>(this);
    default:
        return QAccessibleObject::interface_cast(type);
    }
}

// ---- text -----------------------------------------------------------------

void MaskedTextAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    if (m_field && selectionIndex == 0) {
        *startOffset = m_field->property("selectionStart").toInt();
        *endOffset = m_field->property("selectionEnd").toInt();
    }
}

int MaskedTextAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    // Equal ends mean a bare cursor, not a selection.
    return start != end ? 1 : 0;
}

void MaskedTextAccessible::addSelection(int startOffset, int endOffset)
{
    // Replaces the current selection, as the field holds one at most.
    setSelection(0, startOffset, endOffset);
}

void MaskedTextAccessible::removeSelection(int selectionIndex)
{
    if (m_field && selectionIndex == 0)
        QMetaObject::invokeMethod(m_field, "deselect");
}

void MaskedTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (m_field && selectionIndex == 0)
        QMetaObject::invokeMethod(m_field, "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int MaskedTextAccessible::cursorPosition() const
{
    return m_field ? m_field->property("cursorPosition").toInt() : 0;
}

void MaskedTextAccessible::setCursorPosition(int position)
{
    if (m_field)
        m_field->setProperty("cursorPosition", position);
}

QString MaskedTextAccessible::text(int startOffset, int endOffset) const
{
    if (!m_field)
        return {};
    const QString readable = readableText(m_field);
    // The end is settled first because it bounds the start. With 8 characters, text(-3, 20)
    // becomes 0 to 8 and gives all of them; text(5, 2) has its start clamped to 2 and gives an
    // empty string.
    if (endOffset < 0 || endOffset > readable.size())
        endOffset = int(readable.size());
    startOffset = qBound(0, startOffset, endOffset);
    return readable.mid(startOffset, endOffset - startOffset);
}

int MaskedTextAccessible::characterCount() const
{
    return m_field ? int(readableText(m_field).size()) : 0;
}

QRect MaskedTextAccessible::characterRect(int offset) const
{
    // The last valid offset is the count minus one, because the caret at offset + 1 is needed too.
    // With NoEcho the count is 0, so the result is empty.
    if (!m_field || !m_field->window() || offset < 0 || offset >= characterCount())
        return {};
    // From the caret before the character to the caret after it.
    QRectF before;
    QRectF after;
    QMetaObject::invokeMethod(m_field, "positionToRectangle", Q_RETURN_ARG(QRectF, before), Q_ARG(int, offset));
    QMetaObject::invokeMethod(m_field, "positionToRectangle", Q_RETURN_ARG(QRectF, after), Q_ARG(int, offset + 1));
    // The width runs to the next caret but is at least the caret's own: carets at 10 (1 wide) and
    // 18 give 8, and a next caret further left gives 1.
    const QRectF box(before.topLeft(), QPointF(qMax(after.left(), before.right()), before.bottom()));
    const QPointF topLeft = m_field->mapToScene(box.topLeft());
    return QRect(m_field->window()->mapToGlobal(topLeft.toPoint()), box.size().toSize());
}

int MaskedTextAccessible::offsetAtPoint(const QPoint &point) const
{
    // (TextInput's positionAt() is for QML only; a field holds a short line.)
    const int count = characterCount();
    for (int offset = 0; offset < count; ++offset) {
        // One extra pixel to the right and below bridges gaps from rounding; where neighbours
        // overlap, the lower offset wins.
        if (characterRect(offset).adjusted(0, 0, 1, 1).contains(point))
            return offset;
    }
    return -1;
}

void MaskedTextAccessible::scrollToSubstring(int, int) { }

// Reports the text as one run without attributes. The end never lies before the offset asked for:
// 8 characters and offset 12 give 0 to 12.
QString MaskedTextAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = qMax(characterCount(), offset);
    return {};
}

// ---- editing and actions ---------------------------------------------------

void MaskedTextAccessible::deleteText(int startOffset, int endOffset)
{
    // Except with NoEcho, masked and real text are equally long, so a client's offsets apply
    // unchanged.
    if (m_field)
        QMetaObject::invokeMethod(m_field, "remove", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

void MaskedTextAccessible::insertText(int offset, const QString &text)
{
    if (m_field)
        QMetaObject::invokeMethod(m_field, "insert", Q_ARG(int, offset), Q_ARG(QString, text));
}

void MaskedTextAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // Deleting first keeps startOffset valid for the insertion: replacing 2 to 5 of 8 characters
    // with one leaves 5 and then 6.
    deleteText(startOffset, endOffset);
    insertText(startOffset, text);
}

QStringList MaskedTextAccessible::actionNames() const
{
    return { QAccessibleActionInterface::setFocusAction() };
}

void MaskedTextAccessible::doAction(const QString &actionName)
{
    // A name not listed by actionNames() does nothing.
    if (m_field && actionName == QAccessibleActionInterface::setFocusAction())
        m_field->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList MaskedTextAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}

} // namespace velmora
