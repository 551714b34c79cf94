// Temporary ids of records shown before the server confirms them. The clock
// alone repeats within a second (or a millisecond), and two records with one
// key break the keyed lists, so a counter follows the time.
let counter = 0;

export function tempId(unit: 's' | 'ms', now: number = Date.now()): string {
	counter += 1;
	const time = unit === 's' ? Math.floor(now / 1000) : now;
	return `tmp-${time}-${counter}`;
}

export const isTemp = (id: unknown): boolean => typeof id === 'string' && id.startsWith('tmp-');
