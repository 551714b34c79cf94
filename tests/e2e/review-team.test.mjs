// The team's hand-off of site review reports to Claude Code in the real
// executable: a staff member opens a Webflow site's reports in the team
// console, the app finds the Webflow server among the user's Claude Code
// servers, writes the run folder (README and one file per report) through the
// native review commands and starts the stand-in `claude` there; the tool
// writes its answers into the report files, as a real run does, and the app
// reads them back as proposals: one used as the team's reply, the other, a
// report of the team's own, marked resolved. Runs under scripts/with-display
// and scripts/with-keyring with the stand-in servers on the test settings'
// ports.
import assert from 'node:assert/strict';
import { chmod, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startApp } from './lib/app.mjs';
import { guardedTail } from './lib/claude-runs.mjs';
import { API, ROOT, pageHelpers, settings, startStaffWorld } from './lib/staff-world.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { seedReviewModule, addReport, useReviewManifest, REVIEW_COMPANY, REVIEW_INSTANCE } =
	await import(join(ROOT, 'testing/stand-in/routes/review.mjs'));

const FAKE_CLAUDE = join(ROOT, 'testing/fake-claude/claude');
const SLOW = { timeoutMs: 60_000 };
let world;
let app;
let page;
let tool;
let customers;
let ours;

const reports = () => world.state.blocks.items.get(`${REVIEW_COMPANY}/${REVIEW_INSTANCE}/feedback`);
const report = (id) => reports().find((r) => r.id === id);
const card = (id, inner = '') => `[data-testid="report"][data-id="${id}"] ${inner}`.trim();
const textOf = (selector) =>
	app.session.execute(
		`read ${selector}`,
		(s) => document.querySelector(s)?.textContent ?? null,
		selector
	);

const proposal = {
	outcome: 'fixed',
	cause: 'The menu had a higher stacking order',
	confidence: 'high',
	message: 'Fixed: the menu no longer covers the logo.',
	changes: ['Navbar: z-index']
};

before(async () => {
	world = await startStaffWorld({ https: true });
	await useReviewManifest(API);
	seedReviewModule(world.state, { platform: 'webflow' });
	customers = addReport(world.state, { data: { note: 'The menu covers the logo' } });
	ours = addReport(world.state, {
		authorRole: 'admin',
		authorCustomerId: null,
		data: { note: 'Check the footer links' }
	});

	// The user's Claude Code: a Webflow server connected, and runs that answer
	// the reports of the run folder they are pointed at.
	const bin = await mkdtemp(join(tmpdir(), 'quilo-review-tool-'));
	tool = { bin, log: join(bin, 'calls') };
	await writeFile(
		join(bin, 'mcp-list'),
		`Checking MCP server health...\n\nwebflow: https://${settings.mcp_host_webflow}/sse (HTTP) - \u2714 Connected\n`
	);
	await writeFile(
		join(bin, 'answers.json'),
		JSON.stringify({
			[customers.id]: proposal,
			[ours.id]: { outcome: 'fixed', confidence: 'medium', message: 'The footer links work now.' }
		})
	);
	const lines = [
		{ type: 'system', subtype: 'init', session_id: 'review-1', tools: [], mcp_servers: [] },
		{ type: 'result', subtype: 'success', result: 'Done.', total_cost_usd: 0.42 }
	];
	await writeFile(join(bin, 'out.jsonl'), lines.map((l) => JSON.stringify(l)).join('\n') + '\n');
	await writeFile(
		join(bin, 'claude'),
		[
			'#!/bin/sh',
			`export FAKE_CLAUDE_LOG='${tool.log}'`,
			`export FAKE_CLAUDE_MCP_OUT='${join(bin, 'mcp-list')}'`,
			`export FAKE_CLAUDE_ANSWERS='${join(bin, 'answers.json')}'`,
			`export FAKE_CLAUDE_OUT='${join(bin, 'out.jsonl')}'`,
			`exec '${FAKE_CLAUDE}' "$@"`,
			''
		].join('\n')
	);
	await chmod(join(bin, 'claude'), 0o755);

	app = await startApp({ env: { ...world.folders, PATH: `${bin}:${process.env.PATH}` } });
	await app.session.execute('choose English', () => localStorage.setItem('quilo.locale', 'en'));
	page = await openReports(app.session);
});

after(async () => {
	await app?.stop().catch(() => undefined);
	await world?.close();
	if (tool) await rm(tool.bin, { recursive: true, force: true });
});

/**
 * Opens the seeded site review's reports in the team console. Company 42 has
 * two site reviews, so the sidebar lists each by name under the module.
 */
async function openReports(session) {
	const helpers = pageHelpers(session);
	await session.navigate('quilo://localhost/admin');
	await helpers.appear(`[data-company-card="${REVIEW_COMPANY}"]`, 60_000);
	await helpers.click('open the company', `[data-company-card="${REVIEW_COMPANY}"]`);
	await helpers.appear('[data-testid="company-header"]');
	if (await helpers.present('[data-testid="back-to-company"]'))
		await helpers.click('back to the company', '[data-testid="back-to-company"]');
	await waitFor(
		'open the seeded site review',
		() =>
			session.execute('press the seeded site review', () => {
				const named = [...document.querySelectorAll('button')].find(
					(b) => b.textContent.trim() === 'Revisione del sito'
				);
				named?.click();
				return !!named;
			}),
		SLOW
	);
	await helpers.appear('[data-section-item="feedback"]');
	await helpers.click('open the reports', '[data-section-item="feedback"]');
	await helpers.appear('[data-testid="reports-block"]');
	return helpers;
}

/** The stand-in tool's `-p` runs: their arguments, working folder and input. */
async function runs() {
	const names = await readdir(tool.log).catch(() => []);
	const found = [];
	for (const name of names.filter((n) => n.endsWith('.args'))) {
		const base = join(tool.log, name.slice(0, -'.args'.length));
		const args = (await readFile(`${base}.args`, 'utf8')).split('\0').slice(0, -1);
		if (args[0] !== '-p') continue;
		found.push({
			args,
			cwd: (await readFile(`${base}.cwd`, 'utf8')).trim(),
			stdin: await readFile(`${base}.stdin`, 'utf8').catch(() => '')
		});
	}
	return found;
}

test("a Webflow site's reports go to Claude Code; its proposals come back as a reply and a resolution", async () => {
	await page.appear(card(customers.id), 60_000);
	await page.appear(card(ours.id));
	const start = '[data-testid="claude-start"]';
	await waitFor(
		'the run can start (the Webflow server found)',
		() =>
			app.session.execute(
				'read the start button',
				(s) => {
					const button = document.querySelector(s);
					return !!button && !button.disabled;
				},
				start
			),
		SLOW
	);
	assert.equal((await textOf(start)).trim(), 'Hand 2 reports to Claude');
	await page.fill('steer the run', '[data-testid="claude-steering"]', 'Only touch the header');
	await page.click('hand the reports to Claude', start);
	await waitFor(
		'Claude is done',
		async () =>
			(await page.texts('[data-testid="claude-outcome"]')).some((t) =>
				t.includes('Claude is done: 2 answers out of 2.')
			),
		SLOW
	);

	// One run, in the company's review workspace, with the Webflow tools and
	// the team's steering; the run folder holds the README and a file per report.
	const [run, ...more] = await runs();
	assert.equal(more.length, 0);
	assert.ok(run.cwd.startsWith(`${world.home}/`), run.cwd);
	assert.ok(run.cwd.endsWith(`/review/${REVIEW_COMPANY}-${REVIEW_INSTANCE}`), run.cwd);
	const allowed = run.args.slice(
		run.args.indexOf('--allowedTools') + 1,
		run.args.indexOf('--disallowedTools')
	);
	assert.ok(allowed.includes('mcp__webflow'), allowed.join(' '));
	// The run edits files next to customer notes: never the tool's or git's own
	// files, and no settings of that folder are loaded.
	assert.deepEqual(run.args.slice(run.args.indexOf('--disallowedTools')), guardedTail(false));
	assert.equal(run.args[run.args.indexOf('--permission-mode') + 1], 'acceptEdits');
	assert.match(run.stdin, /Only touch the header/);
	const folder = /\.quilo\/review\/([0-9-]+)\//.exec(run.stdin)?.[1];
	assert.ok(folder, 'the prompt names the run folder');
	const written = join(run.cwd, '.quilo/review', folder);
	assert.deepEqual(
		(await readdir(written)).sort(),
		['README.md', `${customers.id}.json`, `${ours.id}.json`].sort()
	);
	const file = JSON.parse(await readFile(join(written, `${customers.id}.json`), 'utf8'));
	assert.equal(file.note, 'The menu covers the logo');
	assert.equal(file.audience, 'client');

	// The customer's report: the proposal, used as the team's reply.
	const theirs = card(customers.id, '[data-testid="claude-proposal"]');
	await page.appear(theirs);
	assert.match(await textOf(theirs), /Fixed: the menu no longer covers the logo\./);
	assert.match(await textOf(theirs), /The menu had a higher stacking order/);
	assert.equal(
		await page.present(card(customers.id, '[data-testid="claude-mark-resolved"]')),
		false
	);
	await page.click('use the answer', card(customers.id, '[data-testid="claude-use-answer"]'));
	const draft = await app.session.execute(
		'read the reply draft',
		(s) => document.querySelector(s)?.value,
		card(customers.id, '[data-testid="reply-draft"]')
	);
	assert.equal(draft, proposal.message);
	await page.click('send the reply', card(customers.id, '[data-action="reply"]'));
	await waitFor('the reply is stored', () => report(customers.id).data.replies.length === 1, SLOW);
	const [reply] = report(customers.id).data.replies;
	assert.equal(reply.by, 'quilo');
	assert.equal(reply.text, proposal.message);
	assert.equal(report(customers.id).data.status, 'open');

	// The team's own report: the answer, and it is marked resolved.
	const own = card(ours.id, '[data-testid="claude-proposal"]');
	await page.appear(own);
	assert.match(await textOf(own), /The footer links work now\./);
	assert.equal(await page.present(card(ours.id, '[data-testid="claude-use-answer"]')), false);
	await page.click('mark it resolved', card(ours.id, '[data-testid="claude-mark-resolved"]'));
	await waitFor('resolved', () => report(ours.id).data.status === 'resolved', SLOW);
});
