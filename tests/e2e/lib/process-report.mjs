// What a stalled program and its children are doing, for a failure message:
// a process and every descendant with its state, each thread's state and the
// kernel function it waits in, and, where gdb is installed, a short stack of
// every thread. Read from /proc; nothing here changes the processes.
import { execFile } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';

const read = (path) => readFile(path, 'utf8').catch(() => '');

async function processes() {
	const all = [];
	for (const name of await readdir('/proc').catch(() => [])) {
		if (!/^\d+$/.test(name)) continue;
		const stat = await read(`/proc/${name}/stat`);
		// "pid (comm) state ppid …": comm may hold spaces and parentheses.
		const close = stat.lastIndexOf(')');
		if (close < 0) continue;
		const [state, ppid] = stat.slice(close + 2).split(' ');
		all.push({
			pid: Number(name),
			comm: stat.slice(stat.indexOf('(') + 1, close),
			state,
			ppid: Number(ppid)
		});
	}
	return all;
}

async function family(root) {
	const all = await processes();
	const found = all.filter((p) => p.pid === root);
	const queue = [root];
	while (queue.length > 0) {
		const parent = queue.shift();
		for (const p of all.filter((q) => q.ppid === parent)) {
			found.push(p);
			queue.push(p.pid);
		}
	}
	return found;
}

async function threads(pid) {
	const lines = [];
	for (const tid of await readdir(`/proc/${pid}/task`).catch(() => [])) {
		const stat = await read(`/proc/${pid}/task/${tid}/stat`);
		const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
		const state = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
		const wchan = (await read(`/proc/${pid}/task/${tid}/wchan`)) || '-';
		lines.push(`    ${tid} ${comm} ${state} ${wchan}`);
	}
	return lines;
}

function stacks(pid) {
	return new Promise((resolve) => {
		execFile(
			'gdb',
			['-p', String(pid), '-batch', '-nx', '-ex', 'thread apply all bt 8'],
			{ timeout: 20_000, maxBuffer: 4 << 20 },
			(error, stdout) => {
				if (error && !stdout) return resolve(`    (no stacks: ${error.code ?? error.message})`);
				const kept = stdout
					.split('\n')
					.filter((line) => /^(Thread|#)/.test(line))
					.map((line) => `    ${line.slice(0, 200)}`);
				resolve(kept.join('\n'));
			}
		);
	});
}

/** A report of `root` and its descendants, for a failure. */
export async function processReport(root, { withStacks = true } = {}) {
	const list = await family(root);
	if (list.length === 0) return `process ${root} has gone`;
	const parts = [];
	for (const p of list) {
		parts.push(`  ${p.pid} ${p.comm} ${p.state} (parent ${p.ppid ?? '-'})`);
		parts.push(...(await threads(p.pid)));
		if (withStacks) parts.push(await stacks(p.pid));
	}
	return parts.join('\n');
}
