// The real app signed in as a customer whose company has a connected-tools
// ("mcp") activation, against the stand-in servers on the test settings'
// ports with the test CA trusted, and with a folder at the head of its PATH
// that holds the stand-in terminal emulator from the start and the stand-in
// `claude` tool once `installTool()` puts it there. Opens the module's screen
// in English. Needs scripts/with-display and scripts/with-keyring around it.
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startApp, writeAccountStore } from './app.mjs';
import { waitFor } from './webdriver.mjs';
import { makeTestCa } from './test-ca.mjs';

const ROOT = resolve(import.meta.dirname, '../../..');
export const FAKE_CLAUDE = join(ROOT, 'testing/fake-claude/claude');
const FAKE_TERMINAL = join(ROOT, 'testing/fake-terminal/x-terminal-emulator');
export const settings = JSON.parse(
	await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8')
);

const nulSeparated = (text) => text.split('\0').slice(0, -1);
export { nulSeparated };

export async function startToolsApp() {
	const testCa = await makeTestCa();
	const caFolder = testCa.folder;
	const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));
	let standIn;
	let app;
	const home = await mkdtemp(join(tmpdir(), 'quilo-tools-e2e-'));
	const stop = async () => {
		await app?.session.close();
		await app?.driver.stop();
		await standIn?.close();
		await testCa.remove();
		await rm(home, { recursive: true, force: true });
	};
	try {
		standIn = await startStandIn({
			port: Number(new URL(settings.api_url).port),
			httpsPort: Number(new URL(settings.account_url).port),
			cert: join(caFolder, 'server.crt'),
			key: join(caFolder, 'server.key')
		});
		standIn.state.seed.companies[0].modules = [
			{ id: 'mcp', instance: 'mcp-1', status: 'active', label: '' }
		];
		const folders = {
			HOME: home,
			XDG_DATA_HOME: join(home, '.local/share'),
			XDG_CONFIG_HOME: join(home, '.config'),
			XDG_CACHE_HOME: join(home, '.cache')
		};
		for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
		const bin = join(home, 'bin');
		await mkdir(bin);
		await symlink(FAKE_TERMINAL, join(bin, 'x-terminal-emulator'));
		const control = join(home, 'claude.env');
		await writeFile(control, '');
		const claudeLog = join(home, 'claude-calls');
		const terminalLog = join(home, 'terminal-args');

		// A signed-in customer: the session's tokens in the store file (the app
		// moves them into the keyring on start).
		const tokens = await (
			await fetch(`${settings.api_url}/__test/session`, {
				method: 'POST',
				body: JSON.stringify({ email: 'anna@rossi.test' })
			})
		).json();
		await writeAccountStore(folders, settings.bundle_id, tokens);
		app = await startApp({
			env: {
				...folders,
				PATH: `${bin}:${process.env.PATH}`,
				FAKE_CLAUDE_LOG: claudeLog,
				FAKE_TERMINAL_LOG: terminalLog
			}
		});
		// The English texts, whatever the machine's language.
		await app.session.execute('choose English', () => localStorage.setItem('quilo.locale', 'en'));
		await app.session.navigate('quilo://localhost/app');
		const present = (selector) =>
			app.session.execute(`look for ${selector}`, (s) => !!document.querySelector(s), selector);
		await waitFor('the customer app is shown', () => present('[data-module="mcp-1"]'), {
			timeoutMs: 60_000
		});
		await app.session.execute('open the tools module', () =>
			document.querySelector('[data-module="mcp-1"]').click()
		);
		await waitFor('the tools are listed', () => present('[data-testid="tool-button"]'));

		return {
			app,
			standIn,
			home,
			claudeLog,
			terminalLog,
			stop,

			// What the installed tool does on its next calls (FAKE_CLAUDE_* values).
			instruct: (variables) =>
				writeFile(
					control,
					Object.entries(variables)
						.map(([name, value]) => `${name}='${value}'\n`)
						.join('')
				),

			// Puts the tool where the app looks: its answers come from the stand-in,
			// and the servers `mcp add` adds are listed by `mcp list` afterwards.
			async installTool() {
				const mcpList = join(home, 'mcp-list');
				const tool = join(bin, 'claude');
				await writeFile(
					tool,
					`#!/bin/sh
set -a
. '${control}'
set +a
if [ "$1 $2" = "mcp add" ] && [ -z "$FAKE_CLAUDE_MCP_ADD_ERR" ]; then
  printf '%s: %s (HTTP) - \\342\\234\\224 Connected\\n' "$7" "$8" >> '${mcpList}'
fi
[ -f '${mcpList}' ] && export FAKE_CLAUDE_MCP_OUT='${mcpList}'
exec '${FAKE_CLAUDE}' "$@"
`
				);
				await chmod(tool, 0o755);
			},

			// The stand-in tool's recorded calls, in order: { args, env, stdin, sleeping }.
			async claudeCalls() {
				const names = await readdir(claudeLog).catch(() => []);
				const numbers = names
					.map((name) => /^(\d+)\.args$/.exec(name)?.[1])
					.filter(Boolean)
					.map(Number)
					.sort((a, b) => a - b);
				const calls = [];
				for (const n of numbers) {
					const file = (ext) => readFile(join(claudeLog, `${n}.${ext}`), 'utf8').catch(() => null);
					const env = nulSeparated((await file('env')) ?? '').map((e) => [
						e.slice(0, e.indexOf('=')),
						e.slice(e.indexOf('=') + 1)
					]);
					calls.push({
						n,
						args: nulSeparated((await file('args')) ?? ''),
						env: Object.fromEntries(env),
						stdin: await file('stdin'),
						sleeping: (await file('sleeping')) !== null
					});
				}
				return calls;
			}
		};
	} catch (error) {
		await stop();
		throw error;
	}
}

// Page helpers over one session.
export function pageHelpers(session) {
	const present = (selector) =>
		session.execute(`look for ${selector}`, (s) => !!document.querySelector(s), selector);
	const click = (step, selector) =>
		session.execute(
			step,
			(s) => {
				const node = document.querySelector(s);
				if (node) node.click();
				return !!node;
			},
			selector
		);
	const textOf = (selector) =>
		session.execute(
			`read ${selector}`,
			(s) => document.querySelector(s)?.textContent.replace(/\s+/g, ' ').trim() ?? null,
			selector
		);
	// The button inside `scope` whose text is `label`: { found, disabled }.
	const button = (scope, label) =>
		session.execute(
			`look for the button "${label}"`,
			(scope, label) => {
				const node = [...(document.querySelector(scope)?.querySelectorAll('button') ?? [])].find(
					(b) => b.textContent.trim() === label
				);
				return { found: !!node, disabled: !!node?.disabled };
			},
			scope,
			label
		);
	// Clicks the enabled button `label` inside `scope`; false when there is none.
	const press = (step, scope, label) =>
		session.execute(
			step,
			(scope, label) => {
				const node = [...(document.querySelector(scope)?.querySelectorAll('button') ?? [])].find(
					(b) => b.textContent.trim() === label && !b.disabled
				);
				node?.click();
				return !!node;
			},
			scope,
			label
		);
	// Opens the prompts tab with the (only) saved prompt chosen.
	const choosePrompt = async () => {
		await click('open the prompts tab', '[data-section="prompts"]');
		await waitFor('the prompt is listed', () => present('[data-testid="prompt-button"]'));
		if (!(await present('[data-testid="prompt-button"][aria-pressed="true"]')))
			await click('choose the prompt', '[data-testid="prompt-button"]');
		await waitFor('the prompt form is shown', () => present('#prompt-from'));
	};
	const fillFrom = (value) =>
		session.execute(
			'fill in "From"',
			(value) => {
				const input = document.querySelector('#prompt-from');
				input.value = value;
				input.dispatchEvent(new Event('input', { bubbles: true }));
			},
			value
		);
	return { present, click, textOf, button, press, choosePrompt, fillFrom };
}
