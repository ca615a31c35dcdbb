import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC

// Text field without a frame; the page draws the frame around it.
QQC.TextField {
    background: Item {}
}
