// The process plug-in: leave or restart the app (the exit stops run first).
import { invoke } from '../invoke';

export const exit = async (code = 0) => void (await invoke('plugin:process|exit', { code }));

/** Does not resolve when it works: the app starts again. */
export const relaunch = async () => void (await invoke('plugin:process|restart'));
