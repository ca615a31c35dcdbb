<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>FirmwareManage</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Quorvex data backup</source>
        <translation>数据备份</translation>
    </message>
    <message>
        <source>Quorvex data restore</source>
        <translation>数据恢复</translation>
    </message>
    <message>
        <source>The device is connecting...</source>
        <translation>正在连接</translation>
    </message>
    <message>
        <source>The device is not connected or has not entered upgrade mode as instructed</source>
        <translation>未找到 Quorvex 设备</translation>
    </message>
    <message>
        <source>The firmware entry in the catalog is invalid and was refused!</source>
        <translation>目录中的固件条目无效，已被拒绝！</translation>
    </message>
    <message>
        <source>The firmware download failed!</source>
        <translation>固件下载失败！</translation>
    </message>
    <message>
        <source>The downloaded firmware does not match its checksum and was not used!</source>
        <translation>下载的固件与校验值不符，未被使用！</translation>
    </message>
    <message>
        <source>The firmware could not be saved to the cache!</source>
        <translation>无法将固件保存到缓存！</translation>
    </message>
</context>
<context>
    <name>FirmwareUpgrader</name>
    <message>
        <source>Boot Mode</source>
        <translation>启动模式</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Data Backup</source>
        <translation>数据备份</translation>
    </message>
    <message>
        <source>Data Restore</source>
        <translation>数据恢复</translation>
    </message>
    <message>
        <source>Firmware lost</source>
        <translation>固件丢失！请更新固件！</translation>
    </message>
    <message>
        <source>LOCAL</source>
        <translation>本地</translation>
    </message>
    <message>
        <source>New Version</source>
        <translation>新版本</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>在线</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Restore Default</source>
        <translation>更新&amp;&amp;擦除</translation>
    </message>
    <message>
        <source>SN: </source>
        <translation>序列号:</translation>
    </message>
    <message>
        <source>The data will be erased and then restore default!</source>
        <translation>是否清除所有数据？</translation>
    </message>
    <message>
        <source>Update Firmware</source>
        <translation>更新</translation>
    </message>
</context>
<context>
    <name>GuideStart</name>
    <message>
        <source>Connect Quorvex T8 to PC auto into upgrade mode.</source>
        <translation>将 Quorvex T8 连接到电脑</translation>
    </message>
    <message>
        <source>Connect Quorvex M5 to PC while holding the button
Release the button until the LED indicator is stable green.</source>
        <translation>1. 按住按键的同时将 Quorvex M5 连接到电脑
2. 待 LED 指示灯稳定显示绿色后松开按键</translation>
    </message>
    <message>
        <source>Connect Quorvex K3 to PC while holding the button.
Release the button until the LED indicator is stable green.</source>
        <translation>1. 按住按键的同时将 Quorvex K3 连接到电脑
2. 待 LED 指示灯稳定显示绿色后松开按键</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>进入</translation>
    </message>
    <message>
        <source>Quick start guide</source>
        <translation>使用说明</translation>
    </message>
    <message>
        <source>Select product</source>
        <translation>产品</translation>
    </message>
</context>
<context>
    <name>K3Device</name>
    <message>
        <source>Corrupted file unauthorized!</source>
        <translation>无效文件</translation>
    </message>
    <message>
        <source>Data backup error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Erase error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Firmware data restore error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Firmware lost!</source>
        <translation>固件丢失！</translation>
    </message>
    <message>
        <source>The firmware is empty!</source>
        <translation>无效文件</translation>
    </message>
    <message>
        <source>Write to flash data verify error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Write to flash error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Adapter information unavailable!</source>
        <translation>无法读取适配器信息！</translation>
    </message>
    <message>
        <source>Data backup could not be saved!</source>
        <translation>无法保存数据备份！</translation>
    </message>
    <message>
        <source>Data backup saved!</source>
        <translation>数据备份已保存！</translation>
    </message>
    <message>
        <source>Data restore needs firmware 5.5.0 or later!</source>
        <translation>数据恢复需要 5.5.0 或更高版本的固件！</translation>
    </message>
    <message>
        <source>Data restored!</source>
        <translation>数据已恢复！</translation>
    </message>
    <message>
        <source>Default settings restored!</source>
        <translation>已恢复默认设置！</translation>
    </message>
    <message>
        <source>Firmware updated successfully!</source>
        <translation>固件更新成功！</translation>
    </message>
    <message>
        <source>The adapter does not answer!</source>
        <translation>适配器无响应！</translation>
    </message>
    <message>
        <source>The backup file cannot be read!</source>
        <translation>无法读取备份文件！</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>固件文件过大，不适用于此适配器！</translation>
    </message>
</context>
<context>
    <name>M5Device</name>
    <message>
        <source>Erase error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>更新成功</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Update file md5 error!</source>
        <translation>错误（MD5）</translation>
    </message>
    <message>
        <source>Update file type error!</source>
        <translation>无效文件</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>固件文件过大，不适用于此适配器！</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Back</source>
        <translation>返回</translation>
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
        <translation>Quorvex 固件工具已在运行</translation>
    </message>
</context>
<context>
    <name>T8Device</name>
    <message>
        <source>Erase error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>更新成功</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Update firmware file damag!</source>
        <translation>无效文件</translation>
    </message>
    <message>
        <source>Update invalid file!</source>
        <translation>无效文件</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>固件文件过大，不适用于此适配器！</translation>
    </message>
</context>
</TS>
