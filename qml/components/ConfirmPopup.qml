import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import "../controls" as C

// Asks before erasing the adapter: for "Restore Default", or for an update across incompatible versions.
Popup {
    id: popup

    // true: opened by "Restore Default"; false: opened for an incompatible update.
    property bool restoreMode: true
    // Texts come from the page, so they are translated in its context.
    property string message
    property string leftText
    property string rightText

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 480
    height: 128
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0

    background: Rectangle {
        radius: 10
        color: "#FFFFFF"
        border.color: "#28a7e1"
    }

    RoundButton {
        id: closeButton
        objectName: "popupCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: 24
        height: 24
        padding: 4
        contentItem: Image {
            source: "qrc:/images/close.png"
            sourceSize: Qt.size(16, 16)
            fillMode: Image.PreserveAspectFit
        }
        background: Rectangle {
            radius: width / 2
            color: closeButton.hovered ? "#0886bf" : "#28a7e1"
        }
        onClicked: popup.close()
    }

    Text {
        objectName: "popupText"
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 96)
        text: popup.message
        color: "#28a7e1"
        font.pointSize: 15
        elide: Text.ElideRight
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        C.Button {
            id: leftButton
            objectName: "popupLeftButton"
            width: popup.width / 2 - 12
            height: 32
            text: popup.leftText
            backgroundColor: pressed ? "#177423" : "#54b761"
            Universal.foreground: hovered ? "#666666" : "#FFFFFF"
            onClicked: {
                if (firmwareManage.busying)
                    return
                popup.close()
                if (!popup.restoreMode)
                    firmwareManage.updateFirmware()
            }
        }

        C.Button {
            id: rightButton
            objectName: "popupRightButton"
            width: popup.width / 2 - 12
            height: 32
            text: popup.rightText
            backgroundColor: pressed ? "#0886bf" : "#28a7e1"
            Universal.foreground: hovered ? "#666666" : "#FFFFFF"
            onClicked: {
                firmwareManage.restoreFirmware()
                popup.close()
            }
        }
    }
}
