<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>quorvan::ButtonDescriptions</name>
    <message>
        <source>Двойной щелчок закрывает программу</source>
        <translation>A double-click closes the program</translation>
    </message>
    <message>
        <source>Свернуть окно</source>
        <translation>Minimize the window</translation>
    </message>
    <message>
        <source>Закрыть программу, сохранив настройки</source>
        <translation>Close the program, keeping the settings</translation>
    </message>
    <message>
        <source>Перейти в режим плеера</source>
        <translation>Switch to Player mode</translation>
    </message>
    <message>
        <source>Перейти в режим клиента</source>
        <translation>Switch to Client mode</translation>
    </message>
    <message>
        <source>Открыть файл записи</source>
        <translation>Open a recording file</translation>
    </message>
    <message>
        <source>Быстрая перемотка назад</source>
        <translation>Fast rewind</translation>
    </message>
    <message>
        <source>Воспроизведение в обратную сторону</source>
        <translation>Play backwards</translation>
    </message>
    <message>
        <source>Один кадр назад</source>
        <translation>One frame back</translation>
    </message>
    <message>
        <source>Остановить на текущем кадре</source>
        <translation>Hold the current frame</translation>
    </message>
    <message>
        <source>Один кадр вперёд</source>
        <translation>One frame forward</translation>
    </message>
    <message>
        <source>Воспроизведение с обычной скоростью</source>
        <translation>Play at normal speed</translation>
    </message>
    <message>
        <source>Быстрая перемотка вперёд</source>
        <translation>Fast forward</translation>
    </message>
    <message>
        <source>Сохранить кадр в папку для файлов</source>
        <translation>Save the picture into the capture folder</translation>
    </message>
    <message>
        <source>Начать или завершить запись в AVI</source>
        <translation>Start or finish the AVI capture</translation>
    </message>
    <message>
        <source>Показать одну камеру</source>
        <translation>Show one camera</translation>
    </message>
    <message>
        <source>Показать четыре камеры</source>
        <translation>Show four cameras</translation>
    </message>
    <message>
        <source>Показать девять камер</source>
        <translation>Show nine cameras</translation>
    </message>
    <message>
        <source>Показать шестнадцать камер</source>
        <translation>Show sixteen cameras</translation>
    </message>
    <message>
        <source>Выключить или включить звук</source>
        <translation>Turn the sound off or on</translation>
    </message>
    <message>
        <source>Подключиться к DVR или отключиться от него</source>
        <translation>Connect to the DVR or disconnect from it</translation>
    </message>
    <message>
        <source>Значок окна</source>
        <translation>Window icon</translation>
    </message>
    <message>
        <source>Клавиша пульта DVR: %1</source>
        <translation>DVR remote key: %1</translation>
    </message>
</context>
<context>
    <name>CFolderBrowser</name>
    <message>
        <source>The folder:

%s

is invalid. Please reenter.</source>
        <translation>The folder:

%s

is invalid. Please reenter.</translation>
    </message>
    <message>
        <source>The folder:

%s

can not be created. Please double check.</source>
        <translation>The folder:

%s

can not be created. Please double check.</translation>
    </message>
    <message>
        <source>The folder:

%s

does not exist. Do you want the folder to be created?</source>
        <translation>The folder:

%s

does not exist. Do you want the folder to be created?</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>&amp;Открыть фаил...	Ctrl+O</source>
        <translation>&amp;Open File...	Ctrl+O</translation>
    </message>
    <message>
        <source>Открыть &amp;диск...</source>
        <translation>Open &amp;Disk...</translation>
    </message>
    <message>
        <source>Открыть образ диска...</source>
        <translation>Open Disk Image...</translation>
    </message>
    <message>
        <source>Закрыть диск</source>
        <translation>Close Disk</translation>
    </message>
    <message>
        <source>Подключиться к DVR...</source>
        <translation>Connect to DVR...</translation>
    </message>
    <message>
        <source>Отображать &amp;время</source>
        <translation>Show &amp;Time</translation>
    </message>
    <message>
        <source>Поверх всех окон</source>
        <translation>Always on Top</translation>
    </message>
    <message>
        <source>Воспроизведение</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Быстрая перемотка</source>
        <translation>Fast Forward</translation>
    </message>
    <message>
        <source>Перемотка назад</source>
        <translation>Rewind</translation>
    </message>
    <message>
        <source>Следущий кадр</source>
        <translation>Next Frame</translation>
    </message>
    <message>
        <source>Предыдущий кадр</source>
        <translation>Previous Frame</translation>
    </message>
    <message>
        <source>Перейти ко времени...	Ctrl+G</source>
        <translation>Go to Time...	Ctrl+G</translation>
    </message>
    <message>
        <source>Фрагмент</source>
        <translation>Clip</translation>
    </message>
    <message>
        <source>Метка начала	I</source>
        <translation>Mark In	I</translation>
    </message>
    <message>
        <source>Метка конца	O</source>
        <translation>Mark Out	O</translation>
    </message>
    <message>
        <source>Снять метки</source>
        <translation>Clear Marks</translation>
    </message>
    <message>
        <source>Сохранить фрагмент...</source>
        <translation>Save Clip...</translation>
    </message>
    <message>
        <source>Экспорт видео...</source>
        <translation>Export Video...</translation>
    </message>
    <message>
        <source>Стандартный размер</source>
        <translation>Standard Size</translation>
    </message>
    <message>
        <source>Во весь экран</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>Полноэкранный режим	F11</source>
        <translation>Full Screen	F11</translation>
    </message>
    <message>
        <source>Сбросить увеличение</source>
        <translation>Reset Zoom</translation>
    </message>
    <message>
        <source>Выбрать размер окна</source>
        <translation>Window Size</translation>
    </message>
    <message>
        <source>Режим отображения</source>
        <translation>Display Mode</translation>
    </message>
    <message>
        <source>1 камера</source>
        <translation>1 Camera</translation>
    </message>
    <message>
        <source>4 камеры</source>
        <translation>4 Cameras</translation>
    </message>
    <message>
        <source>&amp;Опции...</source>
        <translation>Optio&amp;ns...</translation>
    </message>
    <message>
        <source>&amp;О программе Quorvan Viewer	F10</source>
        <translation>&amp;About Quorvan Viewer	F10</translation>
    </message>
    <message>
        <source>&amp;Выход	Alt+F4</source>
        <translation>E&amp;xit	Alt+F4</translation>
    </message>
    <message>
        <source>Плеер(&amp;P)</source>
        <translation>&amp;Player</translation>
    </message>
    <message>
        <source>Клиент(&amp;L)</source>
        <translation>C&amp;lient</translation>
    </message>
    <message>
        <source>&amp;Соединение...</source>
        <translation>&amp;Connect...</translation>
    </message>
    <message>
        <source>Управление DVR</source>
        <translation>DVR Control</translation>
    </message>
    <message>
        <source>Перемотка</source>
        <translation>Rewind</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation>Channel 1</translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation>Channel 2</translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation>Channel 3</translation>
    </message>
    <message>
        <source>Канал 4</source>
        <translation>Channel 4</translation>
    </message>
    <message>
        <source>Меню</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Выбор</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Локальная запись</source>
        <translation>Local Recording</translation>
    </message>
    <message>
        <source>Старт локальной записи</source>
        <translation>Start Local Recording</translation>
    </message>
    <message>
        <source>Остановка локальной записи</source>
        <translation>Stop Local Recording</translation>
    </message>
    <message>
        <source>Экспорт доказательств...</source>
        <translation>Export evidence...</translation>
    </message>
    <message>
        <source>Поиск движения...</source>
        <translation>Find activity...</translation>
    </message>
    <message>
        <source>Добавить закладку	B</source>
        <translation>Add Bookmark	B</translation>
    </message>
    <message>
        <source>Закладки...	Ctrl+B</source>
        <translation>Bookmarks...	Ctrl+B</translation>
    </message>
    <message>
        <source>Экспорт закладок...</source>
        <translation>Export bookmarks...</translation>
    </message>
    <message>
        <source>Недавние записи</source>
        <translation>Recent Recordings</translation>
    </message>
    <message>
        <source>Закладки</source>
        <translation>Bookmarks</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Ок</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>EngineText</name>
    <message>
        <source>Сохранить в AVI</source>
        <translation>Save to AVI</translation>
    </message>
    <message>
        <source>Завершить AVI</source>
        <translation>Finish AVI</translation>
    </message>
    <message>
        <source>Запись остановлена</source>
        <translation>Recording stopped</translation>
    </message>
    <message>
        <source>Запись AVI не начата: не удалось создать файл</source>
        <translation>AVI capture not started: the file could not be created</translation>
    </message>
    <message>
        <source>Запись AVI остановлена: не удалось записать файл</source>
        <translation>AVI capture stopped: the file could not be written</translation>
    </message>
</context>
<context>
    <name>IntegerField</name>
    <message>
        <source>Please enter an integer between %1 and %2.</source>
        <translation>Please enter an integer between %1 and %2.</translation>
    </message>
    <message>
        <source>Please enter an integer.</source>
        <translation>Please enter an integer.</translation>
    </message>
</context>
<context>
    <name>quorvan::CAboutDlg</name>
    <message>
        <source>О программе Quorvan Viewer</source>
        <translation>About Quorvan Viewer</translation>
    </message>
    <message>
        <source>QuorvanPro Viewer</source>
        <translation>QuorvanPro Viewer</translation>
    </message>
    <message>
        <source>Quorvan Systems. Просмотр записей видеорегистраторов.</source>
        <translation>Quorvan Systems. A viewer for DVR recordings.</translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later).</source>
        <translation>Licence: GNU GPL, version 3 or later (GPL-3.0-or-later).</translation>
    </message>
    <message>
        <source>Ок</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>quorvan::CActivityDlg</name>
    <message>
        <source>Весь кадр</source>
        <translation>Whole Picture</translation>
    </message>
    <message>
        <source>Область рисуется мышью на картинке в режиме 1 камеры.</source>
        <translation>Draw the region with the mouse on the picture in single view.</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Поиск движения</source>
        <translation>Find activity</translation>
    </message>
    <message>
        <source>Все видимые</source>
        <translation>All visible</translation>
    </message>
    <message>
        <source>Камера %1</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>низкая</source>
        <translation>low</translation>
    </message>
    <message>
        <source>высокая</source>
        <translation>high</translation>
    </message>
    <message>
        <source>Камера:</source>
        <translation>Camera:</translation>
    </message>
    <message>
        <source>Чувствительность:</source>
        <translation>Sensitivity:</translation>
    </message>
    <message>
        <source>Область:</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>Кадр</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Камера</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Время пика</source>
        <translation>Peak time</translation>
    </message>
    <message>
        <source>Длительность</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>Активность</source>
        <translation>Activity</translation>
    </message>
    <message>
        <source>Выберите камеру и нажмите «Найти».</source>
        <translation>Choose the camera and press “Search”.</translation>
    </message>
    <message>
        <source>весь кадр</source>
        <translation>the whole picture</translation>
    </message>
    <message>
        <source>%1 × %2 с точки (%3, %4)</source>
        <translation>%1 × %2 from (%3, %4)</translation>
    </message>
</context>
<context>
    <name>quorvan::CAviCodecDlg</name>
    <message>
        <source>Ключевой кадр каждые</source>
        <translation>Key frame every</translation>
    </message>
    <message>
        <source>Поток данных</source>
        <translation>Data rate</translation>
    </message>
    <message>
        <source>Сжатие видео</source>
        <translation>Video Compression</translation>
    </message>
    <message>
        <source>Компрессор:</source>
        <translation>Compressor:</translation>
    </message>
    <message>
        <source>кадров</source>
        <translation>frames</translation>
    </message>
    <message>
        <source>КБ/сек</source>
        <translation>KB/s</translation>
    </message>
</context>
<context>
    <name>quorvan::CBookmarksDlg</name>
    <message>
        <source>Камера %1</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>Все камеры</source>
        <translation>All cameras</translation>
    </message>
    <message>
        <source>Закладок нет. B добавляет закладку у текущего кадра.</source>
        <translation>No bookmarks. B adds one at the current picture.</translation>
    </message>
    <message>
        <source>Перейти</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Конец здесь</source>
        <translation>End Here</translation>
    </message>
    <message>
        <source>Закладки</source>
        <translation>Bookmarks</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Камера</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Файл закладок повреждён и не изменяется: %1 (%2)</source>
        <translation>The bookmarks file is damaged and is left unchanged: %1 (%2)</translation>
    </message>
    <message>
        <source>Закладка не переименована: %1</source>
        <translation>The bookmark was not renamed: %1</translation>
    </message>
    <message>
        <source>Закладка не удалена: %1</source>
        <translation>The bookmark was not deleted: %1</translation>
    </message>
    <message>
        <source>Конец не отмечен: %1</source>
        <translation>The end was not set: %1</translation>
    </message>
</context>
<context>
    <name>quorvan::CConnectDlg</name>
    <message>
        <source>Подключить</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>IP адрес</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Порт:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Использовать динамический IP адрес</source>
        <translation>Use a dynamic IP address</translation>
    </message>
    <message>
        <source>Логин</source>
        <translation>Log In</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Выбрать DVR</source>
        <translation>DVR name:</translation>
    </message>
</context>
<context>
    <name>quorvan::CDriveListDlg</name>
    <message>
        <source>Выбрать Диск</source>
        <translation>Select Disk</translation>
    </message>
    <message>
        <source>Система не показывает ни одного целого диска (устройства loop, ram и zram не в счёт). Подключите диск DVR и откройте этот список снова.</source>
        <translation>The system shows no whole-disk device (loop, RAM and zram devices aside). Attach the DVR&apos;s disk and open this list again.</translation>
    </message>
    <message>
        <source>%1: нет прав на чтение. Читать диски может группа «%2»; добавьте себя в неё и войдите в систему заново:
sudo usermod -aG %2 $USER</source>
        <translation>%1: no permission to read it. The group “%2” may read disks; add yourself to it and log in again:
sudo usermod -aG %2 $USER</translation>
    </message>
    <message>
        <source>%1: нет прав на чтение; читать его может только владелец.</source>
        <translation>%1: no permission to read it; only its owner may.</translation>
    </message>
    <message>
        <source>%1: нет файла устройства.</source>
        <translation>%1: no device file.</translation>
    </message>
    <message>
        <source>%1: нет носителя.</source>
        <translation>%1: no medium.</translation>
    </message>
    <message>
        <source>%1: не сообщает свой размер.</source>
        <translation>%1: does not report its size.</translation>
    </message>
    <message>
        <source>%1: не открывается (%2).</source>
        <translation>%1: does not open (%2).</translation>
    </message>
    <message>
        <source>Ни один диск не открылся:</source>
        <translation>No disk opened:</translation>
    </message>
    <message>
        <source>Не показаны:</source>
        <translation>Not listed:</translation>
    </message>
</context>
<context>
    <name>quorvan::CEvidenceDlg</name>
    <message>
        <source>Экспорт доказательств</source>
        <translation>Export evidence</translation>
    </message>
    <message>
        <source>Камеры: видео и снимки</source>
        <translation>Cameras: video and snapshots</translation>
    </message>
    <message>
        <source>Камера %1</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>Примечание (в манифесте и отчёте):</source>
        <translation>Note (kept in the manifest and the report):</translation>
    </message>
    <message>
        <source>Например: номер дела, кто и зачем выгрузил запись</source>
        <translation>For example: the case number, who exported the recording and why</translation>
    </message>
    <message>
        <source>Новая папка:</source>
        <translation>New folder:</translation>
    </message>
    <message>
        <source>Обзор...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>В папке: исходные блоки записи, видео MP4, снимки, manifest.json, SHA256SUMS и report.html.</source>
        <translation>The folder holds: the recording&apos;s original blocks, MP4 video, snapshots, manifest.json, SHA256SUMS and report.html.</translation>
    </message>
    <message>
        <source>Где создать папку</source>
        <translation>Where to make the folder</translation>
    </message>
</context>
<context>
    <name>quorvan::CExportProgressDlg</name>
    <message>
        <source>Экспорт в %1</source>
        <translation>Exporting to %1</translation>
    </message>
    <message>
        <source>Оценка оставшегося времени...</source>
        <translation>Estimating the time left...</translation>
    </message>
    <message>
        <source>Экспорт видео</source>
        <translation>Export Video</translation>
    </message>
    <message>
        <source>Осталось около %1</source>
        <translation>About %1 left</translation>
    </message>
    <message>
        <source>Экспорт отменяется...</source>
        <translation>Cancelling the export...</translation>
    </message>
    <message>
        <source>Сохранение фрагмента</source>
        <translation>Saving the Clip</translation>
    </message>
    <message>
        <source>Сохранение в %1</source>
        <translation>Saving to %1</translation>
    </message>
    <message>
        <source>Сохранение отменяется...</source>
        <translation>Cancelling the clip...</translation>
    </message>
</context>
<context>
    <name>quorvan::CExportVideoDlg</name>
    <message>
        <source>Одна камера:</source>
        <translation>One camera:</translation>
    </message>
    <message>
        <source>Надписи: камера и время</source>
        <translation>Labels: camera and time</translation>
    </message>
    <message>
        <source>Экспорт видео</source>
        <translation>Export Video</translation>
    </message>
    <message>
        <source>Камера %1</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>Видимая сетка: камеры %1-%2</source>
        <translation>Visible grid: cameras %1-%2</translation>
    </message>
    <message>
        <source>Видимая сетка: камера %1</source>
        <translation>Visible grid: camera %1</translation>
    </message>
    <message>
        <source>Что экспортировать</source>
        <translation>What to export</translation>
    </message>
    <message>
        <source>Формат файла:</source>
        <translation>File format:</translation>
    </message>
</context>
<context>
    <name>quorvan::CFolderBrowser</name>
    <message>
        <source>Найти папку</source>
        <translation>Browse for Folder</translation>
    </message>
    <message>
        <source>Выбрать папку</source>
        <translation>Select a folder:</translation>
    </message>
</context>
<context>
    <name>quorvan::CGoToTimeDlg</name>
    <message>
        <source>Перейти ко времени</source>
        <translation>Go to Time</translation>
    </message>
    <message>
        <source>Запись: с %1 по %2</source>
        <translation>Recording: from %1 to %2</translation>
    </message>
    <message>
        <source>ГГГГ-ММ-ДД ЧЧ:ММ:СС</source>
        <translation>YYYY-MM-DD HH:MM:SS</translation>
    </message>
    <message>
        <source>Дата и время (ГГГГ-ММ-ДД ЧЧ:ММ:СС или ЧЧ:ММ:СС):</source>
        <translation>Date and time (YYYY-MM-DD HH:MM:SS or HH:MM:SS):</translation>
    </message>
    <message>
        <source>Введите время в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС или ЧЧ:ММ:СС.</source>
        <translation>Type the time as YYYY-MM-DD HH:MM:SS or HH:MM:SS.</translation>
    </message>
    <message>
        <source>%1 раньше начала записи.</source>
        <translation>%1 is before the start of the recording.</translation>
    </message>
    <message>
        <source>%1 позже конца записи.</source>
        <translation>%1 is after the end of the recording.</translation>
    </message>
</context>
<context>
    <name>quorvan::CMainDlg</name>
    <message>
        <source>Область поиска</source>
        <translation>Search region</translation>
    </message>
    <message>
        <source>Видео</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Позиция записи</source>
        <translation>Recording position</translation>
    </message>
    <message>
        <source>Громкость звука</source>
        <translation>Sound volume</translation>
    </message>
    <message>
        <source>Шкала времени</source>
        <translation>Time scale</translation>
    </message>
    <message>
        <source>Минимальное</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>&amp;Выход	Alt+F4</source>
        <translation>E&amp;xit	Alt+F4</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>Просмотр</source>
        <translation>Live View</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Перемотка назад</source>
        <translation>Rewind</translation>
    </message>
    <message>
        <source>Обраное воспроизведение</source>
        <translation>Reverse Play</translation>
    </message>
    <message>
        <source>Предыдущий кадр</source>
        <translation>Previous Frame</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Следущий кадр</source>
        <translation>Next Frame</translation>
    </message>
    <message>
        <source>Воспроизведение</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Быстрая перемотка</source>
        <translation>Fast Forward</translation>
    </message>
    <message>
        <source>Фото</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>Сохранить в AVI</source>
        <translation>Save to AVI</translation>
    </message>
    <message>
        <source>1 камера</source>
        <translation>1 Camera</translation>
    </message>
    <message>
        <source>4 камеры</source>
        <translation>4 Cameras</translation>
    </message>
    <message>
        <source>9 камер</source>
        <translation>9 Cameras</translation>
    </message>
    <message>
        <source>16 камер</source>
        <translation>16 Cameras</translation>
    </message>
    <message>
        <source>Звук вкл./откл.</source>
        <translation>Sound On/Off</translation>
    </message>
    <message>
        <source>Соединение</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Перемотка</source>
        <translation>Rewind</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation>Channel 1</translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation>Channel 2</translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation>Channel 3</translation>
    </message>
    <message>
        <source>Канал 4</source>
        <translation>Channel 4</translation>
    </message>
    <message>
        <source>Меню</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Выбор</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Канал 5</source>
        <translation>Channel 5</translation>
    </message>
    <message>
        <source>Канал 6</source>
        <translation>Channel 6</translation>
    </message>
    <message>
        <source>Канал 7</source>
        <translation>Channel 7</translation>
    </message>
    <message>
        <source>Канал 8</source>
        <translation>Channel 8</translation>
    </message>
    <message>
        <source>Канал 9</source>
        <translation>Channel 9</translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>Sequence</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Отключение</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>&amp;Соединение...</source>
        <translation>&amp;Connect...</translation>
    </message>
    <message>
        <source>Язык сменится при следующем запуске программы.</source>
        <translation>The new language takes effect the next time the program starts.</translation>
    </message>
    <message>
        <source>%1 позже последнего записанного блока.</source>
        <translation>%1 is after the last recorded block.</translation>
    </message>
    <message>
        <source>В начале записи нет ни одного целого блока.</source>
        <translation>The recording has no intact block at its start.</translation>
    </message>
    <message>
        <source>Открыть образ диска</source>
        <translation>Open Disk Image</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>All Files (*.*)</translation>
    </message>
    <message>
        <source>ZRF File Format (*.ZRF *.zrf)</source>
        <translation>ZRF File Format (*.ZRF *.zrf)</translation>
    </message>
    <message>
        <source>Disconnected by server.</source>
        <translation>Disconnected by server.</translation>
    </message>
    <message>
        <source>Incorrect password.</source>
        <translation>Incorrect password.</translation>
    </message>
    <message>
        <source>СТОП</source>
        <comment>play state</comment>
        <translation>STOP</translation>
    </message>
    <message>
        <source>Стоп</source>
        <comment>play state</comment>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Воспроизведение</source>
        <comment>play state</comment>
        <translation>Playing</translation>
    </message>
    <message>
        <source>СЛЕДУЮЩИЙ КАДР </source>
        <comment>play state</comment>
        <translation>NEXT FRAME </translation>
    </message>
    <message>
        <source>ПРЕДЫДУЩИЙ КАДР</source>
        <comment>play state</comment>
        <translation>PREVIOUS FRAME</translation>
    </message>
    <message>
        <source>Пауза</source>
        <comment>play state</comment>
        <translation>Paused</translation>
    </message>
    <message>
        <source>ПОИСК</source>
        <comment>play state</comment>
        <translation>SEEKING</translation>
    </message>
    <message>
        <source>Фрагмент длиннее 1 ГБ. Поставьте метки ближе друг к другу.</source>
        <translation>The clip is longer than 1 GB. Set the marks closer together.</translation>
    </message>
    <message>
        <source>Между метками нет ни одного целого блока записи.</source>
        <translation>There is no intact block of the recording between the marks.</translation>
    </message>
    <message>
        <source>Не удалось записать фрагмент в файл %1.</source>
        <translation>The clip could not be written to the file %1.</translation>
    </message>
    <message>
        <source>Фрагмент нельзя сохранить в открытую запись %1. Выберите другой файл.</source>
        <translation>A clip cannot be saved over the open recording %1. Choose another file.</translation>
    </message>
    <message>
        <source>Между метками нет ни одного блока.</source>
        <translation>There is no block between the marks.</translation>
    </message>
    <message>
        <source>Это не запись: %1</source>
        <translation>Not a recording: %1</translation>
    </message>
    <message>
        <source>Между метками</source>
        <translation>Between the marks</translation>
    </message>
    <message>
        <source>Вся запись</source>
        <translation>The whole recording</translation>
    </message>
    <message>
        <source>С %1 по %2 (%3 МБ)</source>
        <translation>From %1 to %2 (%3 MB)</translation>
    </message>
    <message>
        <source>Блоки %1-%2 (%3 МБ)</source>
        <translation>Blocks %1-%2 (%3 MB)</translation>
    </message>
    <message>
        <source>Видео сохранено:
%1</source>
        <translation>Video saved:
%1</translation>
    </message>
    <message>
        <source>Не удалось экспортировать видео:
%1</source>
        <translation>The video could not be exported:
%1</translation>
    </message>
    <message>
        <source>Экспорт видео</source>
        <translation>Export Video</translation>
    </message>
    <message>
        <source>Видео (*.%1)</source>
        <translation>Video (*.%1)</translation>
    </message>
    <message>
        <source>Связь потеряна, переподключение…</source>
        <translation>Connection lost, reconnecting…</translation>
    </message>
    <message>
        <source>Сервер динамического IP не знает DVR с именем &quot;%1&quot;.</source>
        <translation>The dynamic IP server knows no DVR named &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Идут локальная запись и запись в AVI.</source>
        <translation>A local recording and an AVI capture are running.</translation>
    </message>
    <message>
        <source>Идёт локальная запись.</source>
        <translation>A local recording is running.</translation>
    </message>
    <message>
        <source>Идёт запись в AVI.</source>
        <translation>An AVI capture is running.</translation>
    </message>
    <message>
        <source>Завершить запись и выйти из программы?</source>
        <translation>Finish the recording and quit the program?</translation>
    </message>
    <message>
        <source>Папка %1 уже есть.
Заменить её новым пакетом?</source>
        <translation>The folder %1 already exists.
Replace it with the new package?</translation>
    </message>
    <message>
        <source>Экспорт доказательств</source>
        <translation>Export evidence</translation>
    </message>
    <message>
        <source>Экспорт в %1</source>
        <translation>Exporting to %1</translation>
    </message>
    <message>
        <source>Экспорт отменяется...</source>
        <translation>Cancelling the export...</translation>
    </message>
    <message>
        <source>Пакет доказательств сохранён:
%1</source>
        <translation>Evidence package saved:
%1</translation>
    </message>
    <message>
        <source>Не удалось экспортировать доказательства:
%1</source>
        <translation>Could not export the evidence:
%1</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>%1 (по кодам)</source>
        <translation>%1 (coded)</translation>
    </message>
    <message>
        <source>%1 (по пикселям)</source>
        <translation>%1 (pixels)</translation>
    </message>
    <message>
        <source>Поиск...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Поиск... просмотрено кадров: %1</source>
        <translation>Searching... pictures looked at: %1</translation>
    </message>
    <message>
        <source>Движение не найдено.</source>
        <translation>No activity found.</translation>
    </message>
    <message>
        <source>Найдено событий: %1. Двойной щелчок или N и Shift+N: к пику события.</source>
        <translation>Events found: %1. Double-click, or N and Shift+N: to the event&apos;s peak.</translation>
    </message>
    <message>
        <source>Поиск отменён.</source>
        <translation>Search cancelled.</translation>
    </message>
    <message>
        <source>Не удалось выполнить поиск: %1</source>
        <translation>The search failed: %1</translation>
    </message>
    <message>
        <source>Пробел: воспроизведение или пауза
. и ,: кадр вперёд и назад
[ и ]: медленнее и быстрее
Влево и вправо: около 10 секунд назад и вперёд
Home и End: в начало и в конец (запись продолжается с места, где её оставили)
S: фото
I и O: метки начала и конца фрагмента
Ctrl+G: перейти ко времени
N и Shift+N: следующее и предыдущее найденное движение
B: закладка, Ctrl+B: список закладок
Колесо мыши в режиме 1 камеры: увеличение, Esc: сброс
F11: полноэкранный режим
F1: этот список</source>
        <translation>Space: play or pause
. and ,: one frame forward and back
[ and ]: slower and faster
Left and Right: about 10 seconds back and forward
Home and End: to the start and to the end (a recording goes on where it was left)
S: snapshot
I and O: the clip&apos;s start and end marks
Ctrl+G: go to a time
N and Shift+N: the next and the previous activity found
B: bookmark, Ctrl+B: the list of bookmarks
Mouse wheel in single view: zoom, Esc: reset
F11: full screen
F1: this list</translation>
    </message>
    <message>
        <source>Файл закладок %1 повреждён и не будет изменён: %2</source>
        <translation>The bookmarks file %1 is damaged and will not be changed: %2</translation>
    </message>
    <message>
        <source>Файл закладок %1 повреждён (%2).
Отложить его под другим именем и начать новый?</source>
        <translation>The bookmarks file %1 is damaged (%2).
Keep it under another name and start a new one?</translation>
    </message>
    <message>
        <source>Файл закладок не отложен: %1</source>
        <translation>The bookmarks file was not set aside: %1</translation>
    </message>
    <message>
        <source>Повреждённый файл закладок сохранён как %1.</source>
        <translation>The damaged bookmarks file was kept as %1.</translation>
    </message>
    <message>
        <source>Добавить закладку</source>
        <translation>Add bookmark</translation>
    </message>
    <message>
        <source>%1, %2
Название (можно оставить пустым):</source>
        <translation>%1, %2
Name (may be left empty):</translation>
    </message>
    <message>
        <source>время неизвестно</source>
        <translation>time unknown</translation>
    </message>
    <message>
        <source>Закладка не сохранена: %1</source>
        <translation>The bookmark was not saved: %1</translation>
    </message>
    <message>
        <source>Ни у одной закладки нет конца. Отметьте его в списке закладок кнопкой &quot;Конец здесь&quot;.</source>
        <translation>No bookmark has an end. Set one in the list of bookmarks with &quot;End Here&quot;.</translation>
    </message>
    <message>
        <source>%1: отменено</source>
        <translation>%1: cancelled</translation>
    </message>
    <message>
        <source>Файлов записано: %1</source>
        <translation>Files written: %1</translation>
    </message>
    <message>
        <source>Не записаны:</source>
        <translation>Not written:</translation>
    </message>
    <message>
        <source>Нет недавних записей</source>
        <translation>No recent recordings</translation>
    </message>
    <message>
        <source> (образ диска)</source>
        <translation> (disk image)</translation>
    </message>
    <message>
        <source> (диск)</source>
        <translation> (disk)</translation>
    </message>
    <message>
        <source>Запись не найдена: %1</source>
        <translation>Recording not found: %1</translation>
    </message>
    <message>
        <source>%1 КБ</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 МБ</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 ГБ</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>Локальная запись: %1 (%2)</source>
        <translation>Local recording: %1 (%2)</translation>
    </message>
    <message>
        <source>Запись в AVI: %1 (%2)</source>
        <translation>AVI capture: %1 (%2)</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
</context>
<context>
    <name>quorvan::CNetOptionsDlg</name>
    <message>
        <source>Поверх всех окон</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>Аппаратное ускорение вывода</source>
        <translation>Accelerated drawing</translation>
    </message>
    <message>
        <source>Авто отключение (&amp;C)</source>
        <translation>Auto re&amp;connect</translation>
    </message>
    <message>
        <source>Повторять воспроизведение (&amp;R)</source>
        <translation>&amp;Repeat playback</translation>
    </message>
    <message>
        <source>Обзор...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Опции сети</source>
        <translation>Network Options</translation>
    </message>
    <message>
        <source>Ожидание:</source>
        <translation>Timeout:</translation>
    </message>
    <message>
        <source>сек.</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Путь для записываемого файла</source>
        <translation>Folder for local recordings</translation>
    </message>
    <message>
        <source>Сервер динамического IP</source>
        <translation>Dynamic IP server</translation>
    </message>
    <message>
        <source>IP адрес:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>Порт:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Мышь на DVR</source>
        <translation>Mouse on the DVR</translation>
    </message>
    <message>
        <source>Отключить</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Включить &amp;&amp; скрытый курсор на DVR</source>
        <translation>On &amp;&amp; hide the DVR&apos;s cursor</translation>
    </message>
    <message>
        <source>Включить &amp;&amp; отображение курсора на DVR</source>
        <translation>On &amp;&amp; show the DVR&apos;s cursor</translation>
    </message>
</context>
<context>
    <name>quorvan::CPlayerOptionsDlg</name>
    <message>
        <source>Поверх всех окон</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>Показывать обратное время</source>
        <translation>Show the time</translation>
    </message>
    <message>
        <source>Повторять воспроизведение (&amp;R)</source>
        <translation>&amp;Repeat playback</translation>
    </message>
    <message>
        <source>Аппаратное ускорение вывода</source>
        <translation>Accelerated drawing</translation>
    </message>
    <message>
        <source>Обзор...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Опции</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Путь к файлам</source>
        <translation>Folder for snapshots and AVI files</translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>Язык:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Формат фото:</source>
        <translation>Snapshot format:</translation>
    </message>
</context>
<context>
    <name>quorvan::CTimelineBar</name>
    <message>
        <source>Нет записи</source>
        <translation>No recording</translation>
    </message>
</context>
</TS>
