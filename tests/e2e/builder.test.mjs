// The site builder in the real executable, signed in as a customer whose
// company has the builder, with the stand-in `claude` tool first on the app's
// PATH: a project created on disk, the first run started in its folder with
// exactly the build's arguments, the answers sent in the same conversation
// with `--resume`; the files the run left (the fixture node project) previewed
// with `npm run dev` to its address and stopped with its whole process group;
// the project moved into the private home's Trash, its running preview
// stopped first. Runs under scripts/with-display and scripts/with-keyring
// with the stand-in servers on the test settings' ports.
import assert from 'node:assert/strict';
import {
	chmod,
	cp,
	mkdir,
	mkdtemp,
	readdir,
	readFile,
	rm,
	stat,
	writeFile
} from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { appBinary } from './lib/app.mjs';
import { guardedTail } from './lib/claude-runs.mjs';
import { ROOT, startCustomerWorld } from './lib/customer-world.mjs';
import { appPid, commandLine, descendants, liveInGroups, processInfo } from './lib/processes.mjs';
import { waitFor } from './lib/webdriver.mjs';

const FAKE_CLAUDE = join(ROOT, 'testing/fake-claude/claude');
const NODE_PROJECT = join(ROOT, 'tests/fixtures/preview/node-project');
const NAME = 'Vetrina "Rossi"';
const SESSION = '5e55-10b1';

let world;
let tools;
let folder;

const nulSeparated = (text) => text.split('\0').slice(0, -1);
const present = (selector) => world.present(selector);
const textOf = (selector) =>
	world.session.execute(
		`read ${selector}`,
		(s) => document.querySelector(s)?.textContent.replace(/\s+/g, ' ').trim() ?? null,
		selector
	);
// Clicks the enabled button `label` inside `scope`; false when there is none.
const pressButton = (step, scope, label) =>
	world.session.execute(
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
const press = (step, scope, label) => waitFor(step, () => pressButton(step, scope, label));
const fill = (selector, value) =>
	world.session.execute(
		`fill in ${selector}`,
		(s, value) => {
			const input = document.querySelector(s);
			input.value = value;
			input.dispatchEvent(new Event('input', { bubbles: true }));
		},
		selector,
		value
	);

// What the stand-in tool does on its next calls (FAKE_CLAUDE_* values).
const instruct = (variables) =>
	writeFile(
		tools.control,
		Object.entries(variables)
			.map(([name, value]) => `${name}='${value}'\n`)
			.join('')
	);

// The tool's `-p` runs in order: { args, cwd, stdin }.
async function runs() {
	const names = await readdir(tools.log).catch(() => []);
	const numbers = names
		.map((name) => /^(\d+)\.stdin$/.exec(name)?.[1])
		.filter(Boolean)
		.map(Number)
		.sort((a, b) => a - b);
	const found = [];
	for (const n of numbers) {
		const file = (ext) => readFile(join(tools.log, `${n}.${ext}`), 'utf8');
		found.push({
			args: nulSeparated(await file('args')),
			cwd: (await file('cwd')).trim(),
			stdin: await file('stdin')
		});
	}
	return found;
}

const jsonLines = (lines) => lines.map((line) => JSON.stringify(line)).join('\n') + '\n';

// The dev server the app started for the project: its pid and group.
async function devServer() {
	const pid = await appPid(world.app.driver, appBinary());
	for (const child of await descendants(pid)) {
		if ((await commandLine(child)).includes('dev-server.js')) return processInfo(child);
	}
	return null;
}

// Starts the project's preview and waits for its address; answers the server's group.
async function startPreview() {
	await press('press "Start"', '[data-testid="preview-panel"]', 'Start');
	const address = await waitFor(
		'the preview shows its address',
		() =>
			world.session.execute('read the address', () =>
				[...document.querySelectorAll('[data-testid="preview-state"] button')]
					.map((b) => b.textContent.trim())
					.find((text) => /^http:\/\/localhost:\d+\/$/.test(text))
			),
		{ timeoutMs: 60_000 }
	);
	const server = await waitFor('the dev server runs under the app', devServer);
	assert.equal((await processInfo(server.pgrp))?.pgrp, server.pgrp, 'a group of its own');
	assert.notEqual(server.pgrp, (await processInfo(process.pid)).pgrp);
	return { address, group: server.pgrp };
}

before(async () => {
	const bin = await mkdtemp(join(tmpdir(), 'quilo-builder-tool-'));
	tools = {
		bin,
		control: join(bin, 'claude.env'),
		log: join(bin, 'calls'),
		files: join(bin, 'left')
	};
	await writeFile(tools.control, '');
	// The tool reads its instructions afresh on each call.
	await writeFile(
		join(bin, 'claude'),
		`#!/bin/sh\nset -a\n. '${tools.control}'\nset +a\nexec '${FAKE_CLAUDE}' "$@"\n`
	);
	await chmod(join(bin, 'claude'), 0o755);
	world = await startCustomerWorld({
		env: { PATH: `${bin}:${process.env.PATH}`, FAKE_CLAUDE_LOG: tools.log }
	});
	await world.session.execute('choose English', () => localStorage.setItem('quilo.locale', 'en'));
	await world.session.navigate('quilo://localhost/app');
	await waitFor('the builder is listed', () => present('[data-module="sb-1"]'), {
		timeoutMs: 60_000
	});
	await world.click('open the builder', '[data-module="sb-1"]');
	await waitFor('the new-project form', () => present('[data-testid="new-project"]'));
});

after(async () => {
	await world?.stop();
	if (tools) await rm(tools.bin, { recursive: true, force: true });
});

test('a new project: its folder on disk, the first run in it, the answers with --resume', async () => {
	const asked = join(tools.files, 'asked');
	await mkdir(join(asked, '.quilo'), { recursive: true });
	await writeFile(
		join(asked, '.quilo/ask.json'),
		JSON.stringify({
			questions: [
				{ id: 'colore', question: 'Che colore?', kind: 'choice', options: ['Blu', 'Rosso'] }
			]
		})
	);
	const init = join(tools.files, 'init.jsonl');
	await writeFile(
		init,
		jsonLines([
			{ type: 'system', subtype: 'init', model: 'claude-sonnet', session_id: SESSION },
			{ type: 'assistant', message: { content: [{ type: 'text', text: 'Ti chiedo i requisiti' }] } }
		])
	);
	await instruct({ FAKE_CLAUDE_OUT: init, FAKE_CLAUDE_FILES: asked });

	await world.click('choose Astro', '[data-type="astro"]');
	await waitFor('the form', () => present('#q-name'));
	await fill('#q-name', NAME);
	await fill('#q-goal', 'Una vetrina per i mobili');
	await waitFor('Claude Code is ready', () =>
		world.session.execute(
			'is create enabled',
			() => document.querySelector('[data-testid="create-project"]')?.disabled === false
		)
	);
	await world.click('press create', '[data-testid="create-project"]');
	await waitFor('the questions are shown', () => present('[data-testid="ask-form"]'), {
		timeoutMs: 30_000
	});

	// The folder follows the core's naming rule under ~/Quilo/<company>.
	const company = join(world.home, 'Quilo', 'Rossi Arredamenti');
	const [entry] = await readdir(company);
	folder = join(company, entry);
	assert.equal(entry, 'Vetrina Rossi');
	assert.equal(await textOf('[data-testid="project-folder"]'), folder);
	const project = JSON.parse(await readFile(join(folder, '.quilo/project.json'), 'utf8'));
	assert.equal(project.name, NAME);
	assert.equal(project.type, 'astro');
	assert.equal(project.instance, 'sb-1');
	assert.equal(project.session, SESSION, 'the conversation is kept for the answers');
	assert.match(await readFile(join(folder, 'CLAUDE.md'), 'utf8'), /^# Convenzioni Quilo: astro/u);
	await stat(join(folder, '.claude/skills/quilo-conventions/SKILL.md'));

	const [first] = await runs();
	const tools_ = [
		'Read',
		'Glob',
		'Grep',
		'Edit',
		'Write',
		'MultiEdit',
		'TodoWrite',
		'Skill',
		'WebFetch',
		'WebSearch',
		'Bash(npm:*)',
		'Bash(pnpm:*)',
		'Bash(npx:*)',
		'Bash(node:*)',
		'Bash(git:*)',
		'Bash(mkdir:*)',
		'Bash(ls:*)'
	];
	const head = ['-p', '--output-format', 'stream-json', '--verbose'];
	const tail = [
		'--permission-mode',
		'acceptEdits',
		'--allowedTools',
		...tools_,
		...guardedTail(true)
	];
	assert.deepEqual(first.args, [...head, ...tail]);
	assert.equal(first.cwd, folder);
	assert.equal(
		first.stdin,
		`Crea il progetto «${NAME}». Usa la skill quilo-conventions e leggi .quilo/project.json. In questo primo turno non costruire: chiedi con .quilo/ask.json i requisiti che le convenzioni elencano per questo tipo di progetto, poi chiudi il turno.`
	);

	// The second run leaves what a build leaves: the node project and its result.
	const built = join(tools.files, 'built');
	await cp(NODE_PROJECT, built, { recursive: true });
	// No install step: the fixture has no dependencies.
	await mkdir(join(built, 'node_modules'));
	await mkdir(join(built, '.quilo'));
	await writeFile(
		join(built, '.quilo/result.json'),
		JSON.stringify({ summary: 'Sito pronto', status: 'done', decisions: ['Un server node'] })
	);
	const resumed = join(tools.files, 'resumed.jsonl');
	await writeFile(
		resumed,
		jsonLines([{ type: 'system', subtype: 'init', model: 'claude-sonnet', session_id: SESSION }])
	);
	await instruct({ FAKE_CLAUDE_OUT: resumed, FAKE_CLAUDE_FILES: built });
	await press('choose "Blu"', '[data-testid="ask-form"]', 'Blu');
	await press('answer', '[data-testid="ask-form"]', 'Answer and continue');
	await waitFor('the result card', () => present('[data-testid="result-card"]'), {
		timeoutMs: 30_000
	});
	assert.match(await textOf('[data-testid="result-card"]'), /Un server node/);

	const [, second] = await runs();
	assert.deepEqual(second.args, [...head, '--resume', SESSION, ...tail]);
	assert.equal(second.cwd, folder);
	assert.equal(second.stdin, '{"answers":{"colore":"Blu"}}');
	await assert.rejects(stat(join(folder, '.quilo/ask.json')), 'the questions file is gone');
});

test('the preview serves the project at its address and Stop ends its process group', async () => {
	assert.ok(folder, 'needs the project of the first test');
	const { address, group } = await startPreview();
	const port = new URL(address).port;
	const served = await fetch(`http://127.0.0.1:${port}/`);
	assert.equal(await served.text(), 'preview fixture');

	await press('press "Stop"', '[data-testid="preview-panel"]', 'Stop');
	await waitFor(
		'no process of the group is left',
		async () => (await liveInGroups(new Set([group]))).length === 0,
		{ timeoutMs: 10_000 }
	);
	await waitFor('the panel says it is off', async () =>
		(await textOf('[data-testid="preview-state"]'))?.includes('Off: start it')
	);
	await assert.rejects(fetch(`http://127.0.0.1:${port}/`), 'nothing listens any more');
});

test('trashing the project stops its preview and moves the folder into the Trash', async () => {
	assert.ok(folder, 'needs the project of the first test');
	const { group } = await startPreview();
	await world.click('press the trash button', '[data-testid="trash-project"]');
	await waitFor('the confirmation', () => present('[data-testid="trash-confirm"]'));
	await world.click('confirm', '[data-testid="trash-confirm"]');
	await waitFor('back to the new-project form', () => present('[data-testid="new-project"]'), {
		timeoutMs: 30_000
	});
	await waitFor(
		'the preview stopped with it',
		async () => (await liveInGroups(new Set([group]))).length === 0,
		{ timeoutMs: 10_000 }
	);
	await assert.rejects(stat(folder), 'the folder left its place');
	const trash = join(world.home, '.local/share/Trash');
	const trashed = join(trash, 'files', 'Vetrina Rossi');
	const project = JSON.parse(await readFile(join(trashed, '.quilo/project.json'), 'utf8'));
	assert.equal(project.name, NAME);
	const info = await readFile(join(trash, 'info', 'Vetrina Rossi.trashinfo'), 'utf8');
	assert.match(info, /^Path=.*Vetrina%20Rossi$/mu);
});
