import QtQuick 2.15
import QtQuick.Controls 2.15

// The header's message tool tip, made on the first message. Straddles the lower edge of its
// parent (the header), clear of the title and the device details.
HintTip {
    id: tip
    objectName: "messageTip"

    x: (parent.width - width) / 2
    y: parent.height - height / 2
    timeout: -1
    closePolicy: Popup.NoAutoClose
    textFormat: Text.RichText
    maximumTextWidth: parent.width - 120

    function showFor(milliseconds) {
        messageTimer.interval = milliseconds
        messageTimer.restart()
        open()
    }

    Timer {
        id: messageTimer
        objectName: "messageTimer"
        onTriggered: tip.close()
    }
}
