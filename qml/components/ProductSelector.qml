import QtQuick 2.15
import QtQuick.Templates 2.15 as T

// A product tile of the guide page: picture with the product name in the lower left corner.
T.AbstractButton {
    id: control

    property string name
    property string source

    implicitWidth: 148
    implicitHeight: 136
    checkable: true
    checked: true
    padding: 0

    contentItem: Item {
        Image {
            anchors.fill: parent
            anchors.margins: 2
            // A hidden tile does not load its picture.
            source: control.visible ? control.source : ""
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        Text {
            objectName: "productName"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 6
            // Nor does it lay out its name.
            text: control.visible ? control.name : ""
            color: "#28a7e1"
            font.pointSize: 10
        }
    }

    background: Rectangle {
        radius: 10
        color: "#FFFFFF"
        border.width: 2
        border.color: control.checked ? "#28a7e1" : "#d9eff9"
    }
}
