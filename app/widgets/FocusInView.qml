import QtQuick

// Keeps the keyboard focus in sight on a scrolling page: when the focus
// moves by Tab or Shift+Tab to a control inside the Flickable's content that
// is not wholly in the visible part, the Flickable scrolls just enough to
// show it. Items in dialogs and elsewhere are left alone. Place it anywhere
// in the page: FocusInView { flickable: scroller }
Item {
    id: root

    required property Flickable flickable
    readonly property Item focusItem: root.Window.activeFocusItem
    readonly property real margin: 24

    visible: false

    function inContent(item: Item): bool {
        for (let p = item; p; p = p.parent) {
            if (p === root.flickable.contentItem)
                return true;
        }
        return false;
    }

    onFocusItemChanged: {
        const item = root.focusItem;
        const flick = root.flickable;
        // Only focus moved by the keyboard: a click shows what it clicks, and
        // focus that falls back when its item goes (a list reloads) must not
        // make the page jump.
        // (A plain TextInput knows no reason; it is reached by Tab or a click.)
        const reason = item ? item.focusReason : undefined;
        const byKeyboard = reason === Qt.TabFocusReason || reason === Qt.BacktabFocusReason
            || (reason === undefined && item instanceof TextInput);
        if (!byKeyboard || !flick || !root.inContent(item))
            return;
        const top = item.mapToItem(flick.contentItem, 0, 0).y;
        const bottom = top + item.height;
        const end = Math.max(0, flick.contentHeight - flick.height);
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - root.margin);
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(end, bottom + root.margin - flick.height);
    }
}
