import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import "controls" as C
import "components"
import "js/font-awesome.js" as FA

Item {
    id: page
    objectName: "upgraderPage"

    readonly property var device: firmwareManage.currentDevice
    readonly property bool isK3: firmwareManage.currentDeviceIndex === 1
    readonly property bool controlsEnabled: !!device && device.connected && !device.busying
    readonly property string targetVersion: firmwareManage.isLocalFirmware ? firmwareManage.localFirmwareVersion
                                                                           : versionList.currentText
    readonly property int dataPointSize: firmwareManage.currentLanguage === 3 ? 10 : 12
    readonly property alias confirmPopup: confirmPopup

    // "Update Firmware": K3 asks first when the target crosses to another major.minor.
    function startUpdate() {
        if (!device)
            return
        if (isK3 && !device.isCompatibleVersion(device.version, targetVersion)) {
            confirmPopup.restoreMode = false
            confirmPopup.open()
            return
        }
        firmwareManage.updateFirmware()
    }

    DeviceHeader {
        id: headerColumn
        objectName: "headerColumn"
        anchors.top: parent.top
        anchors.topMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        height: 260
        device: page.device
        targetVersion: page.targetVersion
        serialPrefix: qsTr("SN: ")
        firmwareLostText: qsTr("Firmware lost")
    }

    Column {
        id: configColumn
        objectName: "configColumn"
        anchors.top: headerColumn.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 36
        spacing: 16
        enabled: page.controlsEnabled

        Row {
            spacing: 8

            ButtonGroup { id: sourceTabs }

            // Both tabs follow the controller, which may clear the local choice by itself.
            SourceTab {
                objectName: "otaTab"
                text: qsTr("OTA")
                font.capitalization: Font.AllUppercase
                checked: !firmwareManage.isLocalFirmware
                ButtonGroup.group: sourceTabs
            }

            SourceTab {
                objectName: "localTab"
                text: qsTr("LOCAL")
                checked: firmwareManage.isLocalFirmware
                ButtonGroup.group: sourceTabs
                onCheckedChanged: firmwareManage.set_isLocalFirmware(checked)
            }
        }

        OptionFrame {
            objectName: "catalogRow"
            width: parent.width
            visible: !firmwareManage.isLocalFirmware
            label: qsTr("New Version")

            C.ComboBox {
                id: versionList
                objectName: "versionList"
                anchors.fill: parent
                model: firmwareManage.firmwareInformation
                textRole: "version"
                currentIndex: firmwareManage.firmwareIndex
                color: "#666666"
                borderColor: "transparent"
                backgroundColor: "transparent"
                font.pointSize: 14
                onCurrentIndexChanged: {
                    if (currentIndex >= 0)
                        firmwareManage.set_firmwareIndex(currentIndex)
                }

                HintTip {
                    objectName: "changeLogTip"
                    visible: versionList.hovered && firmwareManage.currentfirmwareInfo !== ""
                    text: firmwareManage.currentfirmwareInfo
                }
            }
        }

        Item {
            objectName: "localRow"
            width: parent.width
            height: 44
            visible: firmwareManage.isLocalFirmware

            OptionFrame {
                id: localFrame
                width: parent.width - openButton.width - 4
                height: parent.height
                label: qsTr("New Version")
                labelMargin: 16
                divider: false

                Text {
                    objectName: "localVersionText"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: firmwareManage.localFirmwareVersion
                    color: "#666666"
                    font.pointSize: 16
                }
            }

            C.Button {
                id: openButton
                objectName: "openLocalButton"
                anchors.left: localFrame.right
                anchors.leftMargin: 4
                width: height
                height: parent.height
                text: FA.icons.folder_open
                font.family: FA.family
                font.pointSize: 18
                backgroundColor: "#FFFFFF"
                borderColor: "#ebebeb"
                Universal.foreground: pressed ? "#177423" : "#54b761"
                onClicked: firmwareManage.openLocalFirmware()

                HintTip {
                    objectName: "localPathTip"
                    visible: openButton.hovered && firmwareManage.localFirmwarePath !== ""
                    text: firmwareManage.localFirmwarePath
                }
            }
        }

        OptionFrame {
            objectName: "bootModeRow"
            width: parent.width
            visible: page.isK3
            label: qsTr("Boot Mode")

            C.ComboBox {
                id: bootModeList
                objectName: "bootModeList"
                anchors.fill: parent
                model: ["Auto", "PS4(PC)", "XB360(PC)", "SWITCH", "PS5(M5)", "PS5(VOXLET)"]
                currentIndex: page.device ? page.device.bootMode : 0
                color: "#666666"
                borderColor: "transparent"
                backgroundColor: "transparent"
                font.pointSize: 14
                // The adapter's own mode arrives through the binding; only a different choice is written.
                onCurrentIndexChanged: {
                    if (page.device && currentIndex >= 0 && currentIndex !== page.device.bootMode)
                        page.device.setBootMode(currentIndex)
                }
            }
        }
    }

    Column {
        id: actionColumn
        objectName: "actionColumn"
        anchors.top: configColumn.bottom
        anchors.topMargin: 16
        width: parent.width
        spacing: 16
        enabled: page.controlsEnabled

        C.Button {
            objectName: "updateButton"
            width: parent.width
            text: qsTr("Update Firmware")
            font.pointSize: 16
            backgroundColor: pressed ? "#177423" : "#54b761"
            onClicked: page.startUpdate()
        }

        C.Button {
            objectName: "restoreButton"
            width: parent.width
            visible: page.isK3
            text: qsTr("Restore Default")
            font.pointSize: 16
            backgroundColor: pressed ? "#0886bf" : "#28a7e1"
            onClicked: {
                confirmPopup.restoreMode = true
                confirmPopup.open()
            }
        }

        Row {
            width: parent.width
            height: 42
            spacing: 16
            visible: page.isK3

            C.Button {
                objectName: "backupButton"
                width: parent.width / 2 - 8
                height: parent.height
                text: qsTr("Data Backup")
                font.pointSize: page.dataPointSize
                backgroundColor: pressed ? "#28a7e1" : "#e5f7ff"
                borderColor: hovered ? "#28a7e1" : "transparent"
                Universal.foreground: pressed ? "#FFFFFF" : "#666666"
                onClicked: firmwareManage.dataBackup()
            }

            C.Button {
                objectName: "dataRestoreButton"
                width: parent.width / 2 - 8
                height: parent.height
                text: qsTr("Data Restore")
                font.pointSize: page.dataPointSize
                backgroundColor: pressed ? "#54b761" : "#e1f1e3"
                borderColor: hovered ? "#54b761" : "transparent"
                Universal.foreground: pressed ? "#FFFFFF" : "#666666"
                onClicked: firmwareManage.dataRestore()
            }
        }
    }

    ConfirmPopup {
        id: confirmPopup
        objectName: "confirmPopup"
        message: qsTr("The data will be erased and then restore default!")
        leftText: restoreMode ? qsTr("Cancel") : qsTr("Update")
        rightText: restoreMode ? qsTr("Ok") : qsTr("Erased&&Update")
    }
}
