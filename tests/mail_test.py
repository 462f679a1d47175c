#!/usr/bin/env python3
"""The mail tag end to end: tarnix loads the mail library through a registry
file of the test, the library hands each message to tests/mailcapture.py as
its sendmail command, and the captured messages are read back with Python's
email package.

    mail_test.py --tarnix build/tarnix --cmc build/libtnxcmc.so --partial LIB [-k NAME]
"""
import argparse
import email
import email.policy
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagetest  # noqa: E402  (the SQLite data source every run connects to)

CAPTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mailcapture.py")
MESSAGING = "[SOFTWARE\\Microsoft\\Windows Messaging Subsystem]\n"
SETTINGS = "[SOFTWARE\\tarnix\\tnxcmc]\n"
# crypt(3) SHA-512 hash of "secret" (openssl passwd -6 -salt tnxtest secret)
SECRET_HASH = ("$6$tnxtest$l6GMOGsNHx5UCJVqy3RKA0W6xLAm..G0e8pAeHajzTUksk9IgjVSRhO0wR1ye8"
               "4PRgE/7cMaJp8sm.TycLuKD.")
ARGS = None


class Run:
    def __init__(self, proc, out_dir):
        self.status = proc.returncode & 0xFF
        self.stdout = proc.stdout.decode("utf-8", "replace")
        self.mails = []
        self.args = []
        for path in sorted(glob.glob(os.path.join(out_dir, "mail-*.eml"))):
            with open(path, "rb") as f:
                self.mails.append(email.message_from_bytes(f.read(), policy=email.policy.default))
            with open(path[:-4] + ".args") as f:
                self.args.append(f.read().split("\n")[:-1])

    @property
    def mail(self):
        assert len(self.mails) == 1, f"{len(self.mails)} messages captured:\n{self.stdout}"
        return self.mails[0]


def addresses(header):
    """(display name, address) pairs of an address header."""
    return [(a.display_name, a.addr_spec) for a in header.addresses] if header else []


class MailTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tnxmail.")
        pagetest.SqliteDb(self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_page(self, page, ini="", library=None, settings="", sendmail=None, messaging=None,
                 preexec=None):
        """Runs the page (a text written as UTF-8, or bytes) with the mail
        library and the capture program; preexec runs in the child before
        tarnix starts."""
        with open(os.path.join(self.dir, "page.tnx"), "wb") as f:
            f.write(page if isinstance(page, bytes) else page.encode("utf-8"))
        with open(os.path.join(self.dir, "tarnix.ini"), "w") as f:
            f.write("datasource=tarnixtest " + ini + "\n")
        if messaging is None:
            messaging = f"CMC=1\nCMCDLLNAME32={library or ARGS.cmc}\n"
        with open(os.path.join(self.dir, "registry.ini"), "w") as f:
            f.write(MESSAGING + messaging + SETTINGS + settings)
        out = os.path.join(self.dir, "out")
        shutil.rmtree(out, ignore_errors=True)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "ODBCSYSINI": self.dir,
            "ODBCINI": os.path.join(self.dir, "odbc.ini"),
            "TZ": "UTC",
            "LANG": "C",
            "TARNIX_REGISTRY": os.path.join(self.dir, "registry.ini"),
            "TARNIX_SENDMAIL": sendmail or f"{sys.executable} {CAPTURE} {out} -t -i",
        }
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        proc = subprocess.run([ARGS.tarnix, "page.tnx"], cwd=self.dir, env=env,
                              capture_output=True, timeout=60, preexec_fn=preexec)
        return Run(proc, out)

    def assertError(self, run, message):
        self.assertEqual(run.status, 1, run.stdout)
        self.assertIn(message, run.stdout)
        self.assertEqual(run.mails, [])

    # --- what is sent

    def test_recipients_by_role_with_names(self):
        r = self.run_page('<mail to="Sales Desk <desk@example.com>, bob@example.com" '
                          'from="Shop <shop@example.com>" cc="carol@example.com" '
                          'bcc="dave@example.com,eve@example.com" subject="Order 7">'
                          'Thank you.\nLine two</mail>done')
        self.assertEqual(r.status, 0, r.stdout)
        self.assertTrue(r.stdout.endswith("done"))
        m = r.mail
        self.assertEqual(addresses(m["To"]), [("Sales Desk", "desk@example.com"),
                                               ("", "bob@example.com")])
        self.assertEqual(addresses(m["From"]), [("Shop", "shop@example.com")])
        self.assertEqual(addresses(m["Cc"]), [("", "carol@example.com")])
        # -t reads the blind recipients from Bcc and removes the header.
        self.assertEqual(addresses(m["Bcc"]), [("", "dave@example.com"), ("", "eve@example.com")])
        self.assertEqual(m["Subject"], "Order 7")
        self.assertEqual(m.get_content(), "Thank you.\nLine two\n")
        self.assertIsNotNone(m["Date"].datetime)
        self.assertRegex(m["Message-ID"], r"^<[^<>@]+@[^<>@]+>$")
        self.assertEqual(r.args, [["-t", "-i"]])

    def test_address_lists(self):
        cases = [
            # to text, expected (name, address) pairs
            ("alpha@x, beta@x", [("", "alpha@x"), ("", "beta@x")]),
            ("alpha@x,,beta@x,", [("", "alpha@x"), ("", "beta@x")]),
            ("<desk@x>", [("", "desk@x")]),
            ("SMTP:typed@x", [("", "typed@x")]),
            ("smtp:Named One <one@x>", [("Named One", "one@x")]),
            ("Open <ended@x", [("Open", "ended@x")]),
        ]
        for to, expected in cases:
            with self.subTest(to=to):
                r = self.run_page(f'<mail to="{to}" from="s@x">b</mail>')
                self.assertEqual(r.status, 0, r.stdout)
                self.assertEqual(addresses(r.mail["To"]), expected)

    def test_names_that_need_quoting_keep_their_text(self):
        r = self.run_page("<mail to='(Sales) \"J\" <js@x>' from='s@x'>b</mail>")
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(addresses(r.mail["To"]), [('(Sales) "J"', "js@x")])

    def test_unnamed_attributes_fill_the_slots_in_order(self):
        r = self.run_page('<mail "Subject line" "from@x" "to@x" "cc@x" "bcc@x">b</mail>')
        self.assertEqual(r.status, 0, r.stdout)
        m = r.mail
        self.assertEqual(m["Subject"], "Subject line")
        self.assertEqual(addresses(m["From"]), [("", "from@x")])
        self.assertEqual(addresses(m["To"]), [("", "to@x")])
        self.assertEqual(addresses(m["Cc"]), [("", "cc@x")])
        self.assertEqual(addresses(m["Bcc"]), [("", "bcc@x")])

    def test_named_attributes_take_their_slots_whatever_the_case(self):
        # An unnamed attribute goes to the first slot still free; the later
        # of two values for one slot wins; an unknown name is dropped.
        r = self.run_page('<mail TO="first@x" colour="red" "Subj" To="second@x" '
                          'FROM="f@x" Subject=1 + 2>b</mail>')
        self.assertEqual(r.status, 0, r.stdout)
        m = r.mail
        self.assertEqual(addresses(m["To"]), [("", "second@x")])
        self.assertEqual(addresses(m["From"]), [("", "f@x")])
        self.assertEqual(m["Subject"], "3")

    def test_without_from_the_library_sender_is_used(self):
        r = self.run_page('<mail to="a@x">b</mail>', settings="Sender=Web Shop <web@shop.example>\n")
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(addresses(r.mail["From"]), [("Web Shop", "web@shop.example")])
        self.assertIsNone(r.mail["Subject"])

    def test_text_that_is_not_ascii(self):
        subject = "Grüße aus Köln – " + "ä" * 40
        r = self.run_page(f'<mail to="Jürgen Groß <jg@x>" from="s@x" subject="{subject}">'
                          'Straße\nŁódź</mail>')
        self.assertEqual(r.status, 0, r.stdout)
        m = r.mail
        self.assertEqual(m["Subject"], subject)
        self.assertEqual(addresses(m["To"]), [("Jürgen Groß", "jg@x")])
        self.assertEqual(m.get_content_charset(), "utf-8")
        # base64 text travels with CR LF line ends
        self.assertEqual(m.get_content(), "Straße\r\nŁódź\r\n")
        with open(glob.glob(os.path.join(self.dir, "out", "mail-*.eml"))[0], "rb") as f:
            raw = f.read()
        self.assertTrue(all(b < 0x80 for b in raw), "the message on the wire is ASCII")
        self.assertTrue(all(len(line) <= 78 for line in raw.split(b"\n")))

    def test_charset_of_the_library(self):
        r = self.run_page('<mail to="a@x" subject="caf\xe9">na\xefve</mail>'.encode("latin-1"),
                          settings="Charset=ISO-8859-1\n")
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(r.mail["Subject"], "caf\xe9")
        self.assertEqual(r.mail.get_content(), "na\xefve\r\n")
    def test_sent_when_started_with_sigchld_ignored(self):
        # An ignored SIGCHLD survives exec; the sendmail command's exit status
        # must still be seen, or a message that went out is reported as failed.
        def ignore_sigchld():
            signal.signal(signal.SIGCHLD, signal.SIG_IGN)
        r = self.run_page('<mail to="a@x">b</mail>done', preexec=ignore_sigchld)
        self.assertEqual(r.status, 0, r.stdout)
        self.assertTrue(r.stdout.endswith("done"))
        self.assertEqual(len(r.mails), 1)
        r = self.run_page('<mail to="a@x">b</mail>', sendmail="exit 75", preexec=ignore_sigchld)
        self.assertError(r, "Message could not be send.")

    # --- what is not sent

    def test_missing_recipient(self):
        for page in ['<mail from="s@x" subject="s">b</mail>',
                     '<mail to=null from="s@x">b</mail>',
                     '<mail to=",," from="s@x">b</mail>']:
            with self.subTest(page=page):
                self.assertError(self.run_page(page), "Missing address of recipient")

    def test_missing_library_or_entry_point(self):
        cases = [
            ("no messaging key", ""),
            ("switched off", f"CMC=0\nCMCDLLNAME32={ARGS.cmc}\n"),
            ("no library named", "CMC=1\n"),
            ("no such file", f"CMC=1\nCMCDLLNAME32={self.dir}/nowhere.so\n"),
            ("an entry point missing", f"CMC=1\nCMCDLLNAME32={ARGS.partial}\n"),
        ]
        for name, messaging in cases:
            with self.subTest(name):
                r = self.run_page('<mail to="a@x">b</mail>', messaging=messaging)
                self.assertError(r, "CMC is not supported! Cannot send mail!")

    def test_a_service_that_sends_nothing_is_no_error(self):
        r = self.run_page('a<mail to="a@x">b</mail>z', settings="SendAvailable=0\n")
        self.assertEqual(r.status, 0, r.stdout)
        self.assertTrue(r.stdout.endswith("az"))
        self.assertEqual(r.mails, [])

    def test_logon_failures_name_their_code(self):
        cases = [
            # attributes, settings, message
            ("", f"PasswordHash={SECRET_HASH}\n",
             "return code is CMC_E_PASSWORD_REQUIRED, service='(null)', profile='(null)'"),
            ('password="wrong" profile="ann"', f"PasswordHash={SECRET_HASH}\n",
             "return code is CMC_E_LOGON_FAILURE, service='(null)', profile='ann'"),
            ('profile="bob"', "User=ann\n",
             "return code is CMC_E_LOGON_FAILURE, service='(null)', profile='bob'"),
            ('service="elsewhere"', "Service=mailhost\n",
             "return code is CMC_E_SERVICE_UNAVAILABLE, service='elsewhere', profile='(null)'"),
            # values the page may take from a form are escaped in the page
            ('service="<i>x" profile="<b>&amp;"', "Service=mailhost\n",
             "return code is CMC_E_SERVICE_UNAVAILABLE, service='&lt;i&gt;x', "
             "profile='&lt;b&gt;&amp;amp;'"),
        ]
        for attributes, settings, message in cases:
            with self.subTest(message):
                r = self.run_page(f'<mail to="a@x" {attributes}>b</mail>', settings=settings)
                self.assertError(r, "Could not log on to mail service: " + message)
                self.assertNotIn("wrong", r.stdout)

    def test_attributes_win_over_the_settings_for_the_logon(self):
        ini = "mailservice=fromini mailprofile=iniuser mailpassword=inipass"
        locked = f"Service=mailhost\nUser=ann\nPasswordHash={SECRET_HASH}\n"
        # The settings alone are used where no attribute is given ...
        r = self.run_page('<mail to="a@x">b</mail>', ini=ini, settings=locked)
        self.assertError(r, "return code is CMC_E_SERVICE_UNAVAILABLE, service='fromini', "
                            "profile='iniuser'")
        r = self.run_page('<mail to="a@x" service="mailhost">b</mail>', ini=ini, settings=locked)
        self.assertError(r, "return code is CMC_E_LOGON_FAILURE, service='mailhost', "
                            "profile='iniuser'")
        # ... and each attribute replaces its setting.
        r = self.run_page('<mail to="a@x" service="mailhost" profile="ann">b</mail>',
                          ini=ini, settings=locked)
        self.assertError(r, "return code is CMC_E_LOGON_FAILURE")
        r = self.run_page('<mail to="a@x" service="mailhost" profile="ann" password="secret">'
                          'b</mail>', ini=ini, settings=locked)
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(len(r.mails), 1)
        r = self.run_page('<mail to="a@x">b</mail>',
                          ini="mailservice=mailhost mailprofile=ann mailpassword=secret",
                          settings=locked)
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(len(r.mails), 1)

    def test_a_failing_send(self):
        for command in ["exit 75", f"{self.dir}/no-such-sendmail", "cat > /dev/null; exit 1"]:
            with self.subTest(command):
                r = self.run_page('<mail to="a@x">b</mail>', sendmail=command)
                self.assertError(r, "Message could not be send.")

    def test_header_injection_is_refused(self):
        nl = 'chr(10)'
        cases = [
            f'subject="Hi" + {nl} + "Bcc: evil@x"',
            f'subject="Hi" + chr(13) + "Bcc: evil@x"',
            f'to="Name" + {nl} + "Bcc: evil@x <a@x>"',
            f'to="a@x" + {nl} + "Bcc: evil@x"',
            f'to="a@x" from="Me" + {nl} + "X: y <s@x>"',
            'to="a@x evil@x"',
            'to="a@x;evil@x"',
            'to="FAX:12345"',
            'to="X400:c=de;a=b"',
        ]
        for attributes in cases:
            with self.subTest(attributes):
                if "to=" not in attributes:
                    attributes = 'to="a@x" ' + attributes
                r = self.run_page(f'<mail {attributes}>b</mail>')
                self.assertError(r, "Message could not be send.")

    def test_a_body_longer_than_the_tag_allows_is_refused(self):
        r = self.run_page('<mail to="a@x">' + "x" * 32768 + "</mail>")
        self.assertError(r, "Mail text is too long")
        r = self.run_page('<mail to="a@x">' + "y" * 32767 + "</mail>")
        self.assertEqual(r.status, 0, r.stdout)
        self.assertEqual(r.mail.get_content().replace("\r\n", "\n"), "y" * 32767 + "\n")


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--cmc", required=True)
    ap.add_argument("--partial", required=True)
    ap.add_argument("-k", dest="only")
    ARGS, rest = ap.parse_known_args()
    ARGS.tarnix = os.path.abspath(ARGS.tarnix)
    ARGS.cmc = os.path.abspath(ARGS.cmc)
    ARGS.partial = os.path.abspath(ARGS.partial)
    argv = [sys.argv[0]] + rest + (["-k", ARGS.only] if ARGS.only else [])
    unittest.main(argv=argv, verbosity=1)


if __name__ == "__main__":
    main()
