// The operating-system plug-in.
import { invoke } from '../invoke';

export const platform = () => invoke<string>('plugin:os|platform');

/** The system's version ("12" for Debian 12); "" when unknown. */
export const version = () => invoke<string>('plugin:os|version');
