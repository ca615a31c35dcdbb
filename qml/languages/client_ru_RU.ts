<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>FirmwareManage</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Quorvex data backup</source>
        <translation>Резервное копирование</translation>
    </message>
    <message>
        <source>Quorvex data restore</source>
        <translation>Восстановление данных</translation>
    </message>
    <message>
        <source>The device is connecting...</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>The device is not connected or has not entered upgrade mode as instructed</source>
        <translation>Устройство Quorvex не найдено</translation>
    </message>
    <message>
        <source>The firmware entry in the catalog is invalid and was refused!</source>
        <translation>Запись о прошивке в каталоге недействительна и отклонена!</translation>
    </message>
    <message>
        <source>The firmware download failed!</source>
        <translation>Не удалось загрузить прошивку!</translation>
    </message>
    <message>
        <source>The downloaded firmware does not match its checksum and was not used!</source>
        <translation>Контрольная сумма загруженной прошивки не совпадает, прошивка не использована!</translation>
    </message>
    <message>
        <source>The firmware could not be saved to the cache!</source>
        <translation>Не удалось сохранить прошивку в кэш!</translation>
    </message>
</context>
<context>
    <name>FirmwareUpgrader</name>
    <message>
        <source>Boot Mode</source>
        <translation>Режим загрузки</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Data Backup</source>
        <translation>Резервное копирование</translation>
    </message>
    <message>
        <source>Data Restore</source>
        <translation>Восстановление данных</translation>
    </message>
    <message>
        <source>Firmware lost</source>
        <translation>Прошивка утеряна! Обновите прошивку!</translation>
    </message>
    <message>
        <source>LOCAL</source>
        <translation>ЛОКАЛЬНО</translation>
    </message>
    <message>
        <source>New Version</source>
        <translation>Новая версия</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>ОНЛАЙН</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Restore Default</source>
        <translation>Обновить&amp;&amp;стереть</translation>
    </message>
    <message>
        <source>SN: </source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <source>The data will be erased and then restore default!</source>
        <translation>Стереть все данные?</translation>
    </message>
    <message>
        <source>Update Firmware</source>
        <translation>Обновить</translation>
    </message>
</context>
<context>
    <name>GuideStart</name>
    <message>
        <source>Connect Quorvex T8 to PC auto into upgrade mode.</source>
        <translation>Подключите Quorvex T8 к компьютеру</translation>
    </message>
    <message>
        <source>Connect Quorvex M5 to PC while holding the button
Release the button until the LED indicator is stable green.</source>
        <translation>1. Подключите Quorvex M5 к компьютеру, удерживая кнопку
2. Отпустите кнопку, когда индикатор загорится ровным зелёным светом</translation>
    </message>
    <message>
        <source>Connect Quorvex K3 to PC while holding the button.
Release the button until the LED indicator is stable green.</source>
        <translation>1. Подключите Quorvex K3 к компьютеру, удерживая кнопку
2. Отпустите кнопку, когда индикатор загорится ровным зелёным светом</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Quick start guide</source>
        <translation>Инструкция</translation>
    </message>
    <message>
        <source>Select product</source>
        <translation>Устройство</translation>
    </message>
</context>
<context>
    <name>K3Device</name>
    <message>
        <source>Corrupted file unauthorized!</source>
        <translation>Недопустимый файл</translation>
    </message>
    <message>
        <source>Data backup error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Erase error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Firmware data restore error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Firmware lost!</source>
        <translation>Прошивка утеряна!</translation>
    </message>
    <message>
        <source>The firmware is empty!</source>
        <translation>Недопустимый файл</translation>
    </message>
    <message>
        <source>Write to flash data verify error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Write to flash error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Adapter information unavailable!</source>
        <translation>Информация об адаптере недоступна!</translation>
    </message>
    <message>
        <source>Data backup could not be saved!</source>
        <translation>Не удалось сохранить резервную копию данных!</translation>
    </message>
    <message>
        <source>Data backup saved!</source>
        <translation>Резервная копия данных сохранена!</translation>
    </message>
    <message>
        <source>Data restore needs firmware 5.5.0 or later!</source>
        <translation>Для восстановления данных нужна прошивка 5.5.0 или новее!</translation>
    </message>
    <message>
        <source>Data restored!</source>
        <translation>Данные восстановлены!</translation>
    </message>
    <message>
        <source>Default settings restored!</source>
        <translation>Настройки по умолчанию восстановлены!</translation>
    </message>
    <message>
        <source>Firmware updated successfully!</source>
        <translation>Прошивка успешно обновлена!</translation>
    </message>
    <message>
        <source>The adapter does not answer!</source>
        <translation>Адаптер не отвечает!</translation>
    </message>
    <message>
        <source>The backup file cannot be read!</source>
        <translation>Не удаётся прочитать файл резервной копии!</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>Файл прошивки слишком велик для этого адаптера!</translation>
    </message>
</context>
<context>
    <name>M5Device</name>
    <message>
        <source>Erase error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>Обновление выполнено</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Update file md5 error!</source>
        <translation>Ошибка (MD5)</translation>
    </message>
    <message>
        <source>Update file type error!</source>
        <translation>Недопустимый файл</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>Файл прошивки слишком велик для этого адаптера!</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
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
        <translation>Quorvex Firmware Tool уже запущен</translation>
    </message>
</context>
<context>
    <name>T8Device</name>
    <message>
        <source>Erase error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>Обновление выполнено</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Update firmware file damag!</source>
        <translation>Недопустимый файл</translation>
    </message>
    <message>
        <source>Update invalid file!</source>
        <translation>Недопустимый файл</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>Файл прошивки слишком велик для этого адаптера!</translation>
    </message>
</context>
</TS>
