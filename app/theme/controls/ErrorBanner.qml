import QtQuick
import Velmora

// An error in the flow of a form or page: danger colours, read out as an
// alert, a short shake when it comes into view. Hidden while the text is
// empty. (With `notice` set it tells of something that is not a fault.)
InlineNotice {
    id: root

    property bool notice: false

    kind: root.notice ? InlineNotice.Info : InlineNotice.Error
}
