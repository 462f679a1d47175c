<?php
session_id('benchsession');
session_start();
$_SESSION['counter'] = 0;
for ($i = 1; $i < 1000; $i++) $_SESSION['k' . $i] = 'value number ' . $i;
session_write_close();
echo "true";
