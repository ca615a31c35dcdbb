import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import "../js/font-awesome.js" as FA

// The connected adapter on the blue header: serial number, transfer progress, picture with busy
// spinner and firmware-lost mark, and the current and target versions.
Column {
    id: header

    property var device: null
    property string targetVersion
    // Texts come from the page, so they are translated in its context.
    property string serialPrefix
    property string firmwareLostText

    readonly property string currentVersion: device ? device.version : ""

    spacing: 8

    Label {
        id: serialLabel
        objectName: "serialLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !!header.device && header.device.serialNumber !== ""
        text: header.serialPrefix + (header.device ? header.device.serialNumber : "")
        color: "#FFFFFF"
        opacity: 0.5
        font.pointSize: 14
    }

    ProgressBar {
        objectName: "progressBar"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 320
        visible: !!header.device && header.device.progress > 0
        value: header.device ? header.device.progress : 0
        Universal.accent: "#FFFFFF"
    }

    Item {
        width: 320
        height: 136

        Image {
            objectName: "deviceImage"
            anchors.fill: parent
            source: header.device ? header.device.image : ""
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }

        BusyIndicator {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            width: 58
            height: 58
            running: !!header.device && header.device.busying
            Universal.foreground: "#FFFFFF"
        }

        // The adapter answered but holds no valid firmware.
        RoundButton {
            id: lostMark
            objectName: "firmwareLostMark"
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 24
            anchors.verticalCenterOffset: -46
            visible: serialLabel.visible && header.currentVersion === ""
            hoverEnabled: true
            text: FA.icons.warning
            font.family: FA.family
            font.pointSize: 14
            Universal.foreground: "#FF0000"
            background: Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: width / 2
                color: "#FFFFFF"
            }

            HintTip {
                objectName: "firmwareLostTip"
                visible: lostMark.hovered
                text: header.firmwareLostText
                textColor: "#FF0000"
            }
        }
    }

    Row {
        objectName: "versionRow"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: serialLabel.visible
        spacing: 36

        Label {
            objectName: "currentVersionLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: header.currentVersion
            color: "#FFFFFF"
            font.pointSize: 16
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/images/arrow.png"
        }
        Label {
            objectName: "targetVersionLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: header.targetVersion
            color: "#FFFFFF"
            font.pointSize: 16
        }
    }
}
