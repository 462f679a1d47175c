<?php
session_id('benchsession');
session_start();
echo "1 ", count($_SESSION), " ", $_SESSION['counter'], " ", $_SESSION['k999'];
session_write_close();
