import QtQuick

// A static text of the payment dialogs, in the accessibility tree under its
// own words.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
