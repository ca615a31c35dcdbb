import QtQuick 2.15
import QtQuick.Controls 2.15

// A tool tip on a white card: plain or rich text in one colour, wrapped when it gets long.
ToolTip {
    id: tip

    property color textColor: "#28a7e1"
    property int textFormat: Text.PlainText
    property real maximumTextWidth: 420

    contentItem: Text {
        objectName: "hintText"
        text: tip.text
        textFormat: tip.textFormat
        color: tip.textColor
        font.pointSize: 11
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, tip.maximumTextWidth)
    }

    background: Rectangle {
        color: "#FFFFFF"
        radius: 6
        border.color: "#d9eff9"
    }
}
