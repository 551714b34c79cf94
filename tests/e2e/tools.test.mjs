// The connected-tools module in the real executable with the user's own
// Claude Code: first with no `claude` tool anywhere (the install card, whose
// button opens the terminal emulator on the install line), then with the
// stand-in tool put into a folder on the app's PATH (noticed on the window's
// focus: the ready line with its version), a saved prompt run end to end, a
// stopped run whose whole process group ends, and "Add to Claude" reaching
// the tool as `claude mcp add`. The terminal emulator is the stand-in
// testing/fake-terminal/x-terminal-emulator, which records its arguments.
// Runs under scripts/with-display and scripts/with-keyring with the stand-in
// servers on the test settings' ports and the test CA trusted.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { appBinary } from './lib/app.mjs';
import { appPid, commandLine, descendants, liveInGroups, processInfo } from './lib/processes.mjs';
import {
	FAKE_CLAUDE,
	nulSeparated,
	pageHelpers,
	settings,
	startToolsApp
} from './lib/tools-app.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ACTIVATION = '42/mcp-1';
const SERVER = 'quilo-rossi';
const MCP_URL = 'https://mcp.stand-in.test/mcp';

let tools;
let app;
let home;
let standIn;
let page;

before(async () => {
	tools = await startToolsApp();
	({ app, home, standIn } = tools);
	page = pageHelpers(app.session);
});

after(async () => {
	await tools?.stop();
});

const present = (selector) => page.present(selector);
const click = (step, selector) => page.click(step, selector);
const textOf = (selector) => page.textOf(selector);
const button = (scope, label) => page.button(scope, label);
const press = async (step, scope, label) =>
	assert.ok(await page.press(step, scope, label), `${step}: no enabled button "${label}"`);
const claudeCalls = () => tools.claudeCalls();
const promptRuns = async () => (await claudeCalls()).filter((c) => c.args[0] === '-p');
const instruct = (variables) => tools.instruct(variables);
const choosePrompt = () => page.choosePrompt();
const fillFrom = (value) => page.fillFrom(value);
const lastServerRun = () => standIn.state.tools[ACTIVATION].runs[0];

test('with no claude tool the install card opens the terminal on the line it shows', async () => {
	// The tools tab's Claude link: no tool, so nothing to add to.
	await waitFor('the Claude link says the tool is missing', async () =>
		(await textOf('[data-testid="claude-tools-link"]'))?.includes(
			'Claude Code must be installed and signed in.'
		)
	);
	assert.equal((await button('[data-testid="claude-tools-link"]', 'Add to Claude')).found, false);

	await choosePrompt();
	await waitFor('the install card is shown', () => present('[data-testid="claude-check-card"]'));
	assert.equal(await present('[data-testid="claude-ready"]'), false);
	const shown = await textOf('[data-testid="claude-install-command"]');
	assert.equal(shown, `curl -fsSL ${settings.claude_install_url} | bash`);
	const run = await button('form', 'Run with Claude');
	assert.deepEqual(run, { found: true, disabled: true }, 'no run without the tool');

	await press(
		'press "Install in Terminal"',
		'[data-testid="claude-check-card"]',
		'Install in Terminal'
	);
	const args = await waitFor('the terminal was started', async () => {
		const text = await readFile(tools.terminalLog, 'utf8').catch(() => null);
		return text === null ? undefined : nulSeparated(text);
	});
	// x-terminal-emulator -e /bin/sh -c <script> <$0> <folder> <login shell> <command>:
	// the login shell runs exactly the line the card shows, then stays open.
	assert.deepEqual(args.slice(0, 3), ['-e', '/bin/sh', '-c']);
	assert.equal(args.length, 8);
	assert.match(args[3], /"\$2" -lc "\$3"; exec "\$2" -l/);
	assert.equal(args[5], '', 'no folder for the install job');
	assert.ok(args[6].startsWith('/'), `a login shell, got ${args[6]}`);
	assert.equal(args[7], shown);
	assert.equal(await present('[data-sonner-toast][data-type="error"]'), false, 'no error notice');
	assert.deepEqual(await claudeCalls(), [], 'no tool was called');
});

test('the tool installed meanwhile is noticed when the window gains focus', async () => {
	await tools.installTool();
	await app.session.execute('the window gains focus', () =>
		window.dispatchEvent(new FocusEvent('focus'))
	);
	const ready = await waitFor('the ready line', () => textOf('[data-testid="claude-ready"]'));
	assert.equal(ready, 'Claude Code ready (2.1.0 (Claude Code)).');
	assert.equal(await present('[data-testid="claude-check-card"]'), false, 'the card is gone');
	assert.equal((await button('form', 'Run with Claude')).disabled, false);
	const asked = (await claudeCalls()).map((c) => c.args.join(' '));
	assert.ok(asked.includes('--version'), `calls: ${asked}`);
	assert.ok(asked.includes('auth status --json'), `calls: ${asked}`);
});

test('a saved prompt runs end to end with the activation as the only MCP server', async () => {
	const stream = join(home, 'stream.jsonl');
	await writeFile(
		stream,
		[
			{ type: 'system', subtype: 'init', model: 'claude-sonnet', session_id: 'a1b2c3' },
			{
				type: 'assistant',
				message: {
					content: [
						{ type: 'text', text: 'Leggo gli ordini.' },
						{ type: 'tool_use', name: `mcp__${SERVER}__list_orders`, input: { count: 3 } }
					]
				}
			},
			{
				type: 'result',
				subtype: 'success',
				is_error: false,
				result: '**3 ordini** dal 2026-03-02 <script>window.__ran = 1</script>',
				total_cost_usd: 0.01,
				num_turns: 2
			}
		]
			.map((line) => JSON.stringify(line))
			.join('\n') + '\n'
	);
	await instruct({ FAKE_CLAUDE_OUT: stream });
	await choosePrompt();
	await fillFrom('2026-03-02');
	await press('press "Run with Claude"', 'form', 'Run with Claude');

	await waitFor('the result is shown', () => present('[data-testid="prompt-run"] strong'), {
		timeoutMs: 30_000
	});
	const section = await textOf('[data-testid="prompt-run"]');
	assert.match(section, /Used «List orders»/);
	assert.match(section, /3 ordini dal 2026-03-02/);
	assert.match(section, /<script>/, 'the markup comes as text');
	assert.equal(await app.session.execute('no script ran', () => window.__ran ?? null), null);

	const [call] = await promptRuns();
	assert.equal(call.stdin, 'Riassumi gli ordini dal 2026-03-02. ', 'the prompt on standard input');
	const config = call.args[call.args.indexOf('--mcp-config') + 1];
	assert.deepEqual(JSON.parse(config), {
		mcpServers: {
			[SERVER]: {
				headers: { Authorization: 'Bearer ${QUILO_MCP_KEY}' },
				type: 'http',
				url: MCP_URL
			}
		}
	});
	assert.ok(call.args.includes('--strict-mcp-config'));
	assert.equal(call.args[call.args.indexOf('--allowedTools') + 1], `mcp__${SERVER}`);
	// The key reaches the tool only through its environment.
	assert.equal(call.env.QUILO_MCP_KEY, 'qmk_standin');
	assert.ok(!call.args.some((a) => a.includes('qmk_standin')), 'no key on the command line');

	const record = await waitFor('the server has the report', () =>
		lastServerRun().ok === null ? undefined : lastServerRun()
	);
	assert.equal(record.ok, true);
	assert.equal(record.output, '**3 ordini** dal 2026-03-02 <script>window.__ran = 1</script>');
	assert.equal(record.error, '');
	assert.deepEqual(record.args, { from: '2026-03-02', note: '' });
});

test("stopping a prompt run ends the tool's whole process group and reports it stopped", async () => {
	const init = join(home, 'init.jsonl');
	await writeFile(
		init,
		JSON.stringify({
			type: 'system',
			subtype: 'init',
			model: 'claude-sonnet',
			session_id: 'd4e5'
		}) + '\n'
	);
	await instruct({ FAKE_CLAUDE_OUT: init, FAKE_CLAUDE_SLEEP: '300', FAKE_CLAUDE_GRANDCHILD: '1' });
	const before = (await promptRuns()).length;
	await choosePrompt();
	await fillFrom('2026-03-09');
	await press('press "Run with Claude"', 'form', 'Run with Claude');
	await waitFor(
		'the tool is at work',
		async () => (await promptRuns()).slice(before).find((c) => c.sleeping),
		{ timeoutMs: 30_000 }
	);

	// The tool leads a process group of its own, its grandchild in it.
	const pid = await appPid(app.driver, appBinary());
	let tool;
	for (const child of await descendants(pid)) {
		if ((await commandLine(child)).includes(`${FAKE_CLAUDE} -p`)) tool = await processInfo(child);
	}
	assert.ok(tool, 'the tool runs under the app');
	assert.equal(tool.pgrp, tool.pid, 'the tool leads its group');
	const grandchild = Number(await readFile(join(tools.claudeLog, 'grandchild.pid'), 'utf8'));
	assert.equal((await processInfo(grandchild))?.pgrp, tool.pgrp, 'the grandchild is in the group');

	await waitFor('the stop button', async () => (await button('form', 'Stop')).found);
	await press('press "Stop"', 'form', 'Stop');
	await waitFor(
		'no process of the group is left',
		async () => (await liveInGroups(new Set([tool.pgrp]))).length === 0,
		{ timeoutMs: 10_000 }
	);
	assert.match(await textOf('[data-testid="prompt-run"]'), /Stopped before the end\./);
	const record = await waitFor('the server has the report', () =>
		lastServerRun().ok === null ? undefined : lastServerRun()
	);
	assert.equal(record.ok, false);
	assert.equal(record.error, 'stopped');
	assert.equal(standIn.state.tools[ACTIVATION].runs.length, 2);
	assert.equal((await button('form', 'Run with Claude')).disabled, false, 'ready for another run');
});

test('"Add to Claude" adds the server to the tool with `claude mcp add`', async () => {
	await instruct({});
	await click('open the tools tab', '[data-section="tools"]');
	await waitFor(
		'the Claude link offers the addition',
		async () => (await button('[data-testid="claude-tools-link"]', 'Add to Claude')).found
	);
	await press('press "Add to Claude"', '[data-testid="claude-tools-link"]', 'Add to Claude');
	await waitFor(
		'the link offers the removal',
		async () => (await button('[data-testid="claude-tools-link"]', 'Remove from Claude')).found,
		{ timeoutMs: 30_000 }
	);
	const adds = (await claudeCalls()).filter((c) => c.args[0] === 'mcp' && c.args[1] === 'add');
	assert.equal(adds.length, 1);
	assert.deepEqual(adds[0].args, [
		'mcp',
		'add',
		'--transport',
		'http',
		'--scope',
		'user',
		SERVER,
		MCP_URL,
		'--header',
		'Authorization: Bearer qmk_issued-key_1'
	]);
	assert.equal(standIn.state.tools[ACTIVATION].claude.hasKey, true);
	assert.equal(await present('[data-sonner-toast][data-type="error"]'), false, 'no error notice');
});
