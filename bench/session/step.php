<?php
session_id('benchsession');
session_start();
$_SESSION['counter']++;
session_write_close();
echo "1";
