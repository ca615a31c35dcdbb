import QtQuick 2.15

// The rounded frame of one setting row: a caption on the left, the row's control on the right.
Rectangle {
    id: frame

    property alias label: caption.text
    property real labelMargin: 12
    property bool divider: true
    // The row's control; it is placed right of the caption.
    default property alias content: slot.data
    readonly property alias captionItem: caption

    implicitHeight: 44
    radius: 10
    color: "transparent"
    border.color: "#ebebeb"

    Text {
        id: caption
        objectName: "frameCaption"
        x: frame.labelMargin
        width: frame.width / 2 + 12 - frame.labelMargin
        height: frame.height
        color: "#28a7e1"
        font.pointSize: 14
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight

        Rectangle {
            visible: frame.divider
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 26
            color: "#d9d9d9"
        }
    }

    Item {
        id: slot
        anchors.left: caption.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 1
    }
}
