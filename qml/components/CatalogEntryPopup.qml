import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import "../controls" as C
import "../js/font-awesome.js" as FA

// The administration page's form for a new firmware upload or for editing a catalog entry.
// Ok hands the form to the controller and leaves the popup open: the page closes it when the
// changed catalog arrives, so a failed change keeps what was typed.
Popup {
    id: popup

    // false: upload a new file; true: edit the entry with this checksum.
    property bool editMode: false
    property string checksum
    property alias modelIndex: deviceList.currentIndex
    property alias changeLog: changeLogArea.text
    readonly property color fieldColor: deviceList.backgroundColor
    readonly property color fieldBorderColor: deviceList.borderColor

    function openForUpload() {
        editMode = false
        checksum = ""
        open()
    }

    function openForEdit(index, info, entryChecksum) {
        editMode = true
        modelIndex = index
        changeLog = info
        checksum = entryChecksum
        open()
    }

    function accept() {
        // A second Ok while the controller works would send the same change twice.
        if (firmwareManage.busying)
            return
        if (editMode)
            firmwareManage.editFirmware(modelIndex, checksum, changeLog)
        else
            firmwareManage.uploadFirmware(modelIndex, changeLog)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 480
    height: 298
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 12
    Universal.accent: "#28a7e1"
    Overlay.modal: Rectangle { color: "#99666666" }

    background: Rectangle {
        radius: 10
        color: "#FFFFFF"
        border.color: "#28a7e1"
    }

    Column {
        anchors.fill: parent
        spacing: 10

        Row {
            height: 32
            spacing: 12

            Label {
                objectName: "deviceLabel"
                height: parent.height
                text: qsTranslate("FirmwareManage", "Device:")
                color: "#28a7e1"
                font.pointSize: 11
                verticalAlignment: Text.AlignVCenter
            }

            C.ComboBox {
                id: deviceList
                objectName: "deviceList"
                height: parent.height
                radius: 0
                font.pointSize: 11
                model: ["K3", "M5", "T8"]
                // An edit stays with the entry's own model.
                enabled: !popup.editMode
            }

            Label {
                objectName: "versionLabel"
                height: parent.height
                text: qsTranslate("FirmwareManage", "Version:")
                color: "#28a7e1"
                font.pointSize: 11
                verticalAlignment: Text.AlignVCenter
            }

            C.TextField {
                objectName: "versionField"
                width: 120
                height: parent.height
                text: firmwareManage.localFirmwareVersion
                color: "#28a7e1"
                font.pointSize: 11
                selectByMouse: true
                validator: RegularExpressionValidator { regularExpression: /\d+\.(?:\d+\.)*\d+/ }
                onTextChanged: firmwareManage.localFirmwareVersion = text
                background: Rectangle {
                    color: popup.fieldColor
                    border.color: popup.fieldBorderColor
                    border.width: 1
                }
            }
        }

        Row {
            objectName: "pathRow"
            width: parent.width
            height: 32
            spacing: 12
            visible: !popup.editMode

            Label {
                id: pathLabel
                objectName: "pathLabel"
                height: parent.height
                text: qsTranslate("FirmwareManage", "Firmware Path:")
                color: "#28a7e1"
                font.pointSize: 11
                verticalAlignment: Text.AlignVCenter
            }

            C.TextField {
                id: pathField
                objectName: "pathField"
                width: parent.width - pathLabel.width - openButton.width - 2 * parent.spacing
                height: parent.height
                readOnly: true
                hoverEnabled: true
                text: firmwareManage.localFirmwarePath
                color: "#28a7e1"
                font.pointSize: 10
                background: Rectangle {
                    color: popup.fieldColor
                    border.color: popup.fieldBorderColor
                    border.width: 1
                }

                HintTip {
                    objectName: "pathTip"
                    visible: pathField.hovered && pathField.text !== ""
                    text: pathField.text
                }
            }

            ToolButton {
                id: openButton
                objectName: "openFirmwareButton"
                width: height
                height: parent.height
                highlighted: true
                padding: 0
                contentItem: Text {
                    text: FA.icons.folder_open
                    font.family: FA.family
                    font.pointSize: 14
                    color: "#FFFFFF"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: firmwareManage.openLocalFirmware()
            }
        }

        ScrollView {
            objectName: "changeLogView"
            width: parent.width
            height: 120
            background: Rectangle {
                color: popup.fieldColor
                border.color: popup.fieldBorderColor
                border.width: 1
            }

            TextArea {
                id: changeLogArea
                objectName: "changeLogArea"
                color: "#28a7e1"
                font.pointSize: 11
                wrapMode: TextArea.Wrap
                selectByMouse: true
                background: null
            }
        }

        Item {
            width: parent.width
            height: 18
        }

        Row {
            spacing: 12

            C.Button {
                objectName: "cancelButton"
                width: (popup.availableWidth - parent.spacing) / 2
                height: 32
                text: qsTranslate("FirmwareManage", "Cancel")
                backgroundColor: pressed ? "#177423" : "#54b761"
                Universal.foreground: hovered ? "#666666" : "#FFFFFF"
                onClicked: {
                    if (!firmwareManage.busying)
                        popup.close()
                }
            }

            C.Button {
                objectName: "okButton"
                width: (popup.availableWidth - parent.spacing) / 2
                height: 32
                highlighted: true
                text: qsTranslate("FirmwareManage", "Ok")
                backgroundColor: pressed ? "#0886bf" : "#28a7e1"
                Universal.foreground: hovered ? "#666666" : "#FFFFFF"
                onClicked: popup.accept()
            }
        }
    }
}
