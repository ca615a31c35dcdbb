<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>FirmwareManage</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quorvex data backup</source>
        <translation>Sauvegarde des données</translation>
    </message>
    <message>
        <source>Quorvex data restore</source>
        <translation>Restauration des données</translation>
    </message>
    <message>
        <source>The device is connecting...</source>
        <translation>Connexion en cours</translation>
    </message>
    <message>
        <source>The device is not connected or has not entered upgrade mode as instructed</source>
        <translation>Aucun appareil Quorvex trouvé</translation>
    </message>
    <message>
        <source>The firmware entry in the catalog is invalid and was refused!</source>
        <translation>L’entrée de micrologiciel du catalogue est invalide et a été refusée !</translation>
    </message>
    <message>
        <source>The firmware download failed!</source>
        <translation>Le téléchargement du micrologiciel a échoué !</translation>
    </message>
    <message>
        <source>The downloaded firmware does not match its checksum and was not used!</source>
        <translation>La somme de contrôle du micrologiciel téléchargé ne correspond pas ; il n’a pas été utilisé !</translation>
    </message>
    <message>
        <source>The firmware could not be saved to the cache!</source>
        <translation>Impossible d’enregistrer le micrologiciel dans le cache !</translation>
    </message>
</context>
<context>
    <name>FirmwareUpgrader</name>
    <message>
        <source>Boot Mode</source>
        <translation>Mode de démarrage</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Data Backup</source>
        <translation>Sauvegarde des données</translation>
    </message>
    <message>
        <source>Data Restore</source>
        <translation>Restauration des données</translation>
    </message>
    <message>
        <source>Firmware lost</source>
        <translation>Micrologiciel perdu ! Veuillez mettre à jour le micrologiciel !</translation>
    </message>
    <message>
        <source>LOCAL</source>
        <translation>LOCAL</translation>
    </message>
    <message>
        <source>New Version</source>
        <translation>Nouvelle version</translation>
    </message>
    <message>
        <source>OTA</source>
        <translation>EN LIGNE</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Restore Default</source>
        <translation>Mettre à jour&amp;&amp;effacer</translation>
    </message>
    <message>
        <source>SN: </source>
        <translation>N° de série :</translation>
    </message>
    <message>
        <source>The data will be erased and then restore default!</source>
        <translation>Effacer toutes les données ?</translation>
    </message>
    <message>
        <source>Update Firmware</source>
        <translation>Mettre à jour</translation>
    </message>
</context>
<context>
    <name>GuideStart</name>
    <message>
        <source>Connect Quorvex T8 to PC auto into upgrade mode.</source>
        <translation>Branchez le Quorvex T8 sur le PC</translation>
    </message>
    <message>
        <source>Connect Quorvex M5 to PC while holding the button
Release the button until the LED indicator is stable green.</source>
        <translation>1. Branchez le Quorvex M5 sur le PC en maintenant le bouton enfoncé
2. Relâchez le bouton lorsque le voyant LED reste allumé en vert</translation>
    </message>
    <message>
        <source>Connect Quorvex K3 to PC while holding the button.
Release the button until the LED indicator is stable green.</source>
        <translation>1. Branchez le Quorvex K3 sur le PC en maintenant le bouton enfoncé
2. Relâchez le bouton lorsque le voyant LED reste allumé en vert</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Entrer</translation>
    </message>
    <message>
        <source>Quick start guide</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>Select product</source>
        <translation>Produit</translation>
    </message>
</context>
<context>
    <name>K3Device</name>
    <message>
        <source>Corrupted file unauthorized!</source>
        <translation>Fichier non valide</translation>
    </message>
    <message>
        <source>Data backup error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Erase error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Firmware data restore error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Firmware lost!</source>
        <translation>Micrologiciel perdu !</translation>
    </message>
    <message>
        <source>The firmware is empty!</source>
        <translation>Fichier non valide</translation>
    </message>
    <message>
        <source>Write to flash data verify error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Write to flash error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Adapter information unavailable!</source>
        <translation>Informations de l’adaptateur indisponibles !</translation>
    </message>
    <message>
        <source>Data backup could not be saved!</source>
        <translation>Impossible d’enregistrer la sauvegarde des données !</translation>
    </message>
    <message>
        <source>Data backup saved!</source>
        <translation>Sauvegarde des données enregistrée !</translation>
    </message>
    <message>
        <source>Data restore needs firmware 5.5.0 or later!</source>
        <translation>La restauration des données nécessite le micrologiciel 5.5.0 ou ultérieur !</translation>
    </message>
    <message>
        <source>Data restored!</source>
        <translation>Données restaurées !</translation>
    </message>
    <message>
        <source>Default settings restored!</source>
        <translation>Paramètres par défaut restaurés !</translation>
    </message>
    <message>
        <source>Firmware updated successfully!</source>
        <translation>Micrologiciel mis à jour avec succès !</translation>
    </message>
    <message>
        <source>The adapter does not answer!</source>
        <translation>L’adaptateur ne répond pas !</translation>
    </message>
    <message>
        <source>The backup file cannot be read!</source>
        <translation>Impossible de lire le fichier de sauvegarde !</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>Le fichier du micrologiciel est trop volumineux pour cet adaptateur !</translation>
    </message>
</context>
<context>
    <name>M5Device</name>
    <message>
        <source>Erase error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>Mise à jour réussie</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Update file md5 error!</source>
        <translation>Erreur (MD5)</translation>
    </message>
    <message>
        <source>Update file type error!</source>
        <translation>Fichier non valide</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>Le fichier du micrologiciel est trop volumineux pour cet adaptateur !</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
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
        <translation>Quorvex Firmware Tool est déjà en cours d&apos;exécution</translation>
    </message>
</context>
<context>
    <name>T8Device</name>
    <message>
        <source>Erase error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Update OK!</source>
        <translation>Mise à jour réussie</translation>
    </message>
    <message>
        <source>Update error!</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Update firmware file damag!</source>
        <translation>Fichier non valide</translation>
    </message>
    <message>
        <source>Update invalid file!</source>
        <translation>Fichier non valide</translation>
    </message>
    <message>
        <source>The firmware file is too large for this adapter!</source>
        <translation>Le fichier du micrologiciel est trop volumineux pour cet adaptateur !</translation>
    </message>
</context>
</TS>
