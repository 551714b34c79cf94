// The app's children end with it, however it dies: a Claude run (the stand-in
// tool with a sleeping grandchild), a preview (`npm run dev` of a fixture
// project) and the review browser are started, the app is killed with
// SIGKILL, or with SIGSEGV, and within 5 s no process of their groups is left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, copyFile, cp, mkdir, symlink } from 'node:fs/promises';
import { join } from 'node:path';
import { appBinary, startApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { appPid, commandLine, descendants, liveInGroups, processInfo } from './lib/processes.mjs';

const FIXTURES = new URL('../fixtures/', import.meta.url).pathname;
const FAKE_CLAUDE = new URL('../../testing/fake-claude/claude', import.meta.url).pathname;
const UBSAN = `print_stacktrace=1:suppressions=${new URL('../ubsan.supp', import.meta.url).pathname}`;

// Calls `cmd` with a channel under `channelKey`; its messages collect in
// window.__channels[channelKey]. Answers the call's { status, json | text }.
async function callWithChannel(session, step, cmd, body, channelKey) {
	const answer = await session.run(
		step,
		async (cmd, body, channelKey) => {
			window.__channels ??= {};
			const messages = (window.__channels[channelKey] = []);
			const id = window.__QUILO_IPC__.register((message) => messages.push(message));
			const response = await fetch(`ipc://localhost/${encodeURIComponent(cmd)}`, {
				method: 'POST',
				headers: { 'Content-Type': 'application/json' },
				body: JSON.stringify({ ...body, [channelKey]: `__CHANNEL__:${id}` })
			});
			const text = await response.text();
			return { status: response.status, text };
		},
		cmd,
		body,
		channelKey
	);
	if (answer.rejected !== undefined) throw new Error(`${step}: ${answer.rejected}`);
	assert.equal(answer.value.status, 200, `${step}: ${answer.value.text}`);
	return answer.value;
}

async function channelMessages(session, channelKey) {
	return session.execute(
		'read the channel',
		(key) => (window.__channels?.[key] ?? []).slice(),
		channelKey
	);
}

async function startChildren(app) {
	const { session, home } = app;
	await mkdir(join(home, '.local/bin'), { recursive: true });
	await copyFile(FAKE_CLAUDE, join(home, '.local/bin/claude'));
	await chmod(join(home, '.local/bin/claude'), 0o755);
	// The review browser: Debian's Chromium through the review tests' wrapper
	// (headless, no sandbox as root), found as "Google Chrome" in ~/.local/bin.
	await symlink(join(FIXTURES, 'review/chromium-headless'), join(home, '.local/bin/google-chrome'));
	const project = join(home, 'Quilo', 'client', 'site');
	await cp(join(FIXTURES, 'preview/node-project'), project, { recursive: true });
	// No install step: the fixture has no dependencies.
	await mkdir(join(project, 'node_modules'));

	await callWithChannel(
		session,
		'start a Claude run',
		'claude_run',
		{ request: { prompt: 'hello', cwd: project } },
		'onEvent'
	);
	await callWithChannel(
		session,
		'start the preview',
		'preview_start',
		{ path: project, kind: 'node' },
		'events'
	);
	let url;
	await waitFor(
		'the preview says its address',
		async () => {
			for (const message of await channelMessages(session, 'events')) {
				const event = typeof message === 'string' ? JSON.parse(message) : message;
				if (event.type === 'url') url = event.url;
			}
			return url !== undefined;
		},
		{ timeoutMs: 60_000 }
	);
	await callWithChannel(
		session,
		'open the review browser',
		'iterate_start',
		{ site: 'site1', url, overlay: '' },
		'events'
	);
}

async function describeTree(app) {
	const pid = await appPid(app.driver, appBinary());
	const lines = [];
	for (const child of await descendants(pid)) {
		const info = await processInfo(child);
		if (info)
			lines.push(
				`${child} group ${info.pgrp} ${info.state} ${await commandLine(child)}`.slice(0, 160)
			);
	}
	return lines.join('\n');
}

// The groups the app started, by what leads them.
async function childGroups(app) {
	const pid = await appPid(app.driver, appBinary());
	const own = (await processInfo(pid)).pgrp;
	const groups = new Map();
	for (const child of await descendants(pid)) {
		const info = await processInfo(child);
		if (!info || info.pgrp === own || groups.has(info.pgrp)) continue;
		groups.set(info.pgrp, await commandLine(info.pgrp));
	}
	return { pid, groups };
}

for (const signal of ['SIGKILL', 'SIGSEGV']) {
	test(
		`${signal}: no process of the app's children outlives it`,
		{ timeout: 600_000 },
		async () => {
			const app = await startApp({
				env: {
					UBSAN_OPTIONS: UBSAN,
					FAKE_CLAUDE_SLEEP: '300',
					FAKE_CLAUDE_GRANDCHILD: '1'
				}
			});
			try {
				await startChildren(app);
				let found;
				await waitFor(
					'the run, the preview and the browser run in groups of their own',
					async () => {
						found = await childGroups(app);
						const leaders = [...found.groups.values()].join('\n');
						if (/claude/.test(leaders) && /npm|node/.test(leaders) && /chrom/.test(leaders))
							return true;
						throw new Error(
							`group leaders so far:\n${leaders}\ndescendants:\n${await describeTree(app)}`
						);
					},
					{ timeoutMs: 30_000 }
				);
				const groups = new Set(found.groups.keys());
				const members = await liveInGroups(groups);
				assert.ok(members.length > groups.size, 'the groups hold grandchildren too');

				process.kill(found.pid, signal);
				let left = [];
				try {
					await waitFor(
						`every group has ended within 5 s of ${signal}`,
						async () => (left = await liveInGroups(groups)).length === 0,
						{ timeoutMs: 5_000 }
					);
				} catch (error) {
					const described = await Promise.all(
						left.map(async (p) => `${p.pid} ${await commandLine(p.pid)}`)
					);
					throw new Error(`${error.message}\nstill running:\n${described.join('\n')}`);
				}
			} catch (error) {
				// What the app printed (sanitizer reports included) goes with the failure.
				console.log(`WebKitWebDriver and the app said:\n${app.driver.stderr}`);
				throw error;
			} finally {
				await app.stop().catch(() => {});
			}
		}
	);
}
