<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>FirmwareManage</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quorvex data backup</source>
        <translation>Data Backup</translation>
    </message>
    <message>
        <source>Quorvex data restore</source>
        <translation>Data Restore</translation>
    </message>
    <message>
        <source>The device is connecting...</source>
        <translation>connecting</translation>
    </message>
    <message>
        <source>The device is not connected or has not entered upgrade mode as instructed</source>
        <translation>No Quorvex Device found</translation>
    </message>
    <message>
        <source>The firmware entry in the catalog is invalid and was refused!</source>
        <translation>The firmware entry in the catalog is invalid and was refused!</translation>
    </message>
    <message>
        <source>The firmware download failed!</source>
        <translation>The firmware download failed!</translation>
    </message>
    <message>
        <source>The downloaded firmware does not match its checksum and was not used!</source>
        <translation>The downloaded firmware does not match its checksum and was not used!</translation>
    </message>
    <message>
        <source>The firmware could not be saved to the cache!</source>
        <translation>The firmware could not be saved to the cache!</translation>
    </message>
</context>
<context>
    <name>FirmwareUpgrader</name>
    <message>
        <source>Boot Mode</source>
        <translation>Boot Mode</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Data Backup</source>
        <translation>Data Backup</translation>
    </message>
    <message>
        <source>Data Restore</source>
        <translation>Data Restore</translation>
    </message>
    <message>
        <source>Firmware lost</source>
        <translation>Firmware lost! Please update firmware!</translation>
    </message>
    <message>
        <source>LOCAL</source>
        <translation>LOCAL</translation>
    </message>
    <message>
        <source>New Version</source>
        <translation>New Version</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>OTA</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Restore Default</source>
        <translation>Update&amp;&amp;Erase</translation>
    </message>
    <message>
        <source>SN: </source>
        <translation>SN:</translation>
    </message>
    <message>
        <source>The data will be erased and then restore default!</source>
        <translation>Erase all data?</translation>
    </message>
    <message>
        <source>Update Firmware</source>
        <translation>Update</translation>
    </message>
</context>
<context>
    <name>GuideStart</name>
    <message>
        <source>Connect Quorvex T8 to PC auto into upgrade mode.</source>
        <translation>Plug Quorvex T8 into PC</translation>
    </message>
    <message>
        <source>Connect Quorvex M5 to PC while holding the button
Release the button until the LED indicator is stable green.</source>
        <translation>1. connect Quorvex M5 to PC while holding the button
2. release the button until the LED indicator is stable green</translation>
    </message>
    <message>
        <source>Connect Quorvex K3 to PC while holding the button.
Release the button until the LED indicator is stable green.</source>
        <translation>1. connect Quorvex K3 to PC while holding the button
2. release the button until the LED indicator is stable green</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Quick start guide</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>Select product</source>
        <translation>Product</translation>
    </message>
</context>
<context>
    <name>K3Device</name>
    <message>
        <source>Corrupted file unauthorized!</source>
        <translation>invalid file</translation>
    </message>
    <message>
        <source>Data backup error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Erase error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Firmware data restore error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Firmware lost!</source>
        <translation>Firmware lost!</translation>
    </message>
    <message>
        <source>The firmware is empty!</source>
        <translation>invalid file</translation>
    </message>
    <message>
        <source>Write to flash data verify error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Write to flash error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Adapter information unavailable!</source>
        <translation>Adapter information unavailable!</translation>
    </message>
    <message>
        <source>Data backup could not be saved!</source>
        <translation>Data backup could not be saved!</translation>
    </message>
    <message>
        <source>Data backup saved!</source>
        <translation>Data backup saved!</translation>
    </message>
    <message>
        <source>Data restore needs firmware 5.5.0 or later!</source>
        <translation>Data restore needs firmware 5.5.0 or later!</translation>
    </message>
    <message>
        <source>Data restored!</source>
        <translation>Data restored!</translation>
    </message>
    <message>
        <source>Default settings restored!</source>
        <translation>Default settings restored!</translation>
    </message>
    <message>
        <source>Firmware updated successfully!</source>
        <translation>Firmware updated successfully!</translation>
    </message>
    <message>
        <source>The adapter does not answer!</source>
        <translation>The adapter does not answer!</translation>
    </message>
    <message>
        <source>The backup file cannot be read!</source>
        <translation>The backup file cannot be read!</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>The firmware file is too large for this adapter!</translation>
    </message>
</context>
<context>
    <name>M5Device</name>
    <message>
        <source>Erase error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>Update successfully</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Update file md5 error!</source>
        <translation>Error(MD5)</translation>
    </message>
    <message>
        <source>Update file type error!</source>
        <translation>invalid file</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>The firmware file is too large for this adapter!</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>русский</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Quorvex Firmware is already running!</source>
        <translation>Quorvex Firmware Tool is running</translation>
    </message>
</context>
<context>
    <name>T8Device</name>
    <message>
        <source>Erase error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>Update successfully</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Update firmware file damag!</source>
        <translation>invalid file</translation>
    </message>
    <message>
        <source>Update invalid file!</source>
        <translation>invalid file</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>The firmware file is too large for this adapter!</translation>
    </message>
</context>
</TS>
