// The processor time a process has used so far (user and system, all its
// threads), in seconds.
import { readFile } from 'node:fs/promises';

const TICKS_PER_SECOND = 100;

export async function cpuSeconds(pid) {
	const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
	// The fields after the command name, which is in parentheses and may hold spaces.
	const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
	const user = Number(fields[11]);
	const system = Number(fields[12]);
	return (user + system) / TICKS_PER_SECOND;
}
